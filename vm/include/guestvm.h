/* Flat C interface of libguestvm: guest virtual machines named by handles.
 *
 * Every function may be called from any thread. Results are 0 on success and -1 on failure
 * (vz_vm_state: the state code, -1 for none). On failure, and only when `out_error` is not
 * NULL, a NUL-terminated UTF-8 message is stored there; it belongs to the caller, who releases
 * it with vz_free_string. Nothing is stored through `out_error` on success, so set the slot to
 * NULL before the call. */
#ifndef GUESTVM_H
#define GUESTVM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when virtual machines are supported on this host, else 0. */
int32_t vz_is_supported(void);

/* Builds a machine from a VM options JSON document and stores its handle (>= 1, never reused)
 * through `out_handle`. `opts_json` and `out_handle` must not be NULL. */
int32_t vz_create_vm(const char* opts_json, uint64_t* out_handle, char** out_error);

/* Starts the machine and blocks until it has started or failed to start. */
int32_t vz_start_vm(uint64_t handle, char** out_error);

/* Stops the machine: with `graceful` non-zero, asks the guest to shut down and stops it by force
 * after `timeout_seconds`; otherwise stops it by force at once. Blocks until done. */
int32_t vz_stop_vm(uint64_t handle, int32_t graceful, int32_t timeout_seconds, char** out_error);

/* The machine's state code (0 stopped, 1 running, 2 paused, 3 error, 4 starting, 5 pausing,
 * 6 resuming, 7 stopping, 8 saving, 9 restoring), or -1 when there is none. */
int32_t vz_vm_state(uint64_t handle);

/* Forgets the handle; always returns 0. Does not stop the machine: stop it first.
 * `out_error` is accepted and never written. */
int32_t vz_destroy_vm(uint64_t handle, char** out_error);

/* Connects to a guest port and stores a file descriptor through `out_fd` (must not be NULL).
 * The descriptor belongs to the caller, who closes it. */
int32_t vz_connect_vsock(uint64_t handle, uint32_t port, int32_t* out_fd, char** out_error);

/* Shares the host folder `host_path` with the running guest under `name` (UTF-8 texts),
 * read-only when `read_only` is non-zero. */
int32_t vz_mount_path(uint64_t handle, const char* name, const char* host_path, int32_t read_only,
                      char** out_error);

/* Releases a message stored through an `out_error` slot; NULL is ignored. */
void vz_free_string(char* s);

#ifdef __cplusplus
}
#endif

#endif /* GUESTVM_H */
