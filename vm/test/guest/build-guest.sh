#!/usr/bin/env bash
# Builds the tiny test guest from Debian packages on this machine (nothing is downloaded): the
# distribution kernel and the modules the guest needs, busybox as init, packed as one EFI
# executable with systemd-boot's stub, on a FAT system partition that is the root disk image.
#   build-guest.sh <output image> <work folder>
set -euo pipefail

output=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
stub=/usr/lib/systemd/boot/efi/linuxx64.efi.stub
modules_wanted=(virtio_pci virtio_blk virtio_net virtio_console virtio_balloon virtio-rng
                9pnet_virtio 9p vmw_vsock_virtio_transport button evdev)

kernel=$(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$kernel" ] || [ ! -f "$stub" ] || [ ! -x /bin/busybox ]; then
  echo "build-guest: needs linux-image-amd64, systemd-boot-efi and busybox-static" >&2
  exit 1
fi
release=${kernel#/boot/vmlinuz-}
module_root=/lib/modules/$release

rm -rf "$work"
mkdir -p "$work/root/bin" "$work/root/modules" "$work/root/proc" "$work/root/sys" \
         "$work/root/dev"

# Each wanted module after the modules it depends on, each once.
declare -A placed=()
order=()
place() {
  local path=$1
  [ -n "${placed[$path]:-}" ] && return
  placed[$path]=1
  local dependency
  for dependency in $(grep -m1 "^$path:" "$module_root/modules.dep" | cut -d: -f2); do
    place "$dependency"
  done
  order+=("$path")
}
for name in "${modules_wanted[@]}"; do
  path=$(grep -m1 -E "/$name\.ko(\.xz|\.zst)?:" "$module_root/modules.dep" | cut -d: -f1)
  [ -n "$path" ] || { echo "build-guest: module $name not found in $module_root" >&2; exit 1; }
  place "$path"
done
: >"$work/root/modules.order"
for path in "${order[@]}"; do
  file=$(basename "$path")
  case "$file" in
    *.xz) xz -dc "$module_root/$path" >"$work/root/modules/${file%.xz}"; file=${file%.xz} ;;
    *.zst) zstd -qdc "$module_root/$path" >"$work/root/modules/${file%.zst}"; file=${file%.zst} ;;
    *) cp "$module_root/$path" "$work/root/modules/$file" ;;
  esac
  echo "$file" >>"$work/root/modules.order"
done

cp /bin/busybox "$work/root/bin/busybox"
for applet in $(/bin/busybox --list); do
  [ -e "$work/root/bin/$applet" ] || ln -s busybox "$work/root/bin/$applet"
done
cp "$here/report" "$here/halt-now" "$work/root/bin/"
cp "$here/init" "$work/root/init"
(cd "$work/root" && find . | cpio -o -H newc --quiet) >"$work/initrd.cpio"

echo "ID=velto-test-guest" >"$work/osrel"
echo "console=hvc0" >"$work/cmdline"
objcopy \
  --add-section .osrel="$work/osrel" --change-section-vma .osrel=0x20000 \
  --add-section .cmdline="$work/cmdline" --change-section-vma .cmdline=0x30000 \
  --add-section .linux="$kernel" --change-section-vma .linux=0x2000000 \
  --add-section .initrd="$work/initrd.cpio" --change-section-vma .initrd=0x3000000 \
  "$stub" "$work/BOOTX64.EFI"

size_kib=$(( ($(stat -c %s "$work/BOOTX64.EFI") / 1024 + 4096) / 1024 * 1024 ))
rm -f "$output.tmp"
truncate -s "${size_kib}K" "$output.tmp"
mformat -i "$output.tmp" ::
mmd -i "$output.tmp" ::/EFI ::/EFI/BOOT
mcopy -i "$output.tmp" "$work/BOOTX64.EFI" ::/EFI/BOOT/BOOTX64.EFI
mv "$output.tmp" "$output"
