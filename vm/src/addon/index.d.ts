// Types of guestvm_addon.node, the native module over libguestvm.
//
// A machine is named by the handle that createVM returns. Quick calls return their value
// directly; the four slow ones (start, stop, connect, mount) run on Node's worker pool and return
// a Promise. Bad arguments throw a TypeError at once; library failures throw, or reject with, an
// Error whose message is the library's text ("no such VM handle: 2", "startVM: ...").
//
// The Windows build of the module registers nothing: there every export below is undefined.

/** A machine handle (an integer >= 1, never reused in a process). */
export type VMHandle = number;

/**
 * A machine's state: -1 before its first start (or for an unknown handle), else
 * 0 stopped, 1 running, 2 paused, 3 error, 4 starting, 5 pausing, 6 resuming, 7 stopping,
 * 8 saving, 9 restoring.
 */
export type VMStateCode = -1 | 0 | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9;

/** Whether this host can run virtual machines. */
export declare function isVirtualizationSupported(): boolean;

/**
 * Builds a machine from a VM options JSON document (passed on unread) and returns its handle.
 * Creates the EFI variable store, session-data image and machine identifier when missing.
 * @throws TypeError "createVM(jsonOpts: string)" when jsonOpts is not a string.
 * @throws Error "createVM: ..." when the document or the machine configuration is invalid.
 */
export declare function createVM(jsonOpts: string): VMHandle;

/** Forgets the handle; never throws for an unknown one. Does not stop the machine: stop it first. */
export declare function destroyVM(handle: VMHandle): void;

/** The machine's state code; -1 before its first start and for an unknown handle. */
export declare function vmState(handle: VMHandle): VMStateCode;

/** Starts the machine; resolves once it runs. Rejects with "no such VM handle: N". */
export declare function startVM(handle: VMHandle): Promise<void>;

/**
 * Stops the machine. Graceful asks the guest to shut down and stops it by force after
 * timeoutSeconds; otherwise it is stopped by force at once. A machine never started counts as
 * stopped.
 * @throws TypeError when graceful is not a boolean or timeoutSeconds not a number.
 */
export declare function stopVM(
  handle: VMHandle,
  graceful: boolean,
  timeoutSeconds: number,
): Promise<void>;

/**
 * Connects to a port of the running guest and resolves with the file descriptor of the connected
 * socket. The caller owns the descriptor and must close it, for instance through
 * `new net.Socket({ fd })`.
 */
export declare function connectVsock(handle: VMHandle, port: number): Promise<number>;

/**
 * Shares the host folder hostPath with the running guest under name, inside its "vmfs" file
 * system; read-only when readOnly is truthy (read-write when absent).
 * @throws TypeError "mountPath(handle, name: string, hostPath: string, readOnly?: bool)".
 */
export declare function mountPath(
  handle: VMHandle,
  name: string,
  hostPath: string,
  readOnly?: boolean,
): Promise<void>;
