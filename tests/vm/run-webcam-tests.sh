#!/bin/sh
# Runs a webcam test program of the host's build inside a virtual machine that has real
# capture devices: Debian's own kernel under qemu-system-x86_64 with the vivid driver,
# the host's root file system shared read-only over 9p.
#
#   run-webcam-tests.sh TEST-PROGRAM [ARGUMENTS...]
#
# Exits with the test program's status, or 77 (skipped, with the reason on standard
# output) when this machine cannot run the VM: no qemu, no kernel, or a VM that never
# came up. SKERROW_VM_TIMEOUT bounds the whole run in seconds (default 420).
set -u

SKIP=77
skip() {
    echo "SKIPPED: $*"
    exit "$SKIP"
}

[ $# -ge 1 ] || { echo "usage: $0 TEST-PROGRAM [ARGUMENTS...]" >&2; exit 2; }
program=$(readlink -f "$1") || { echo "no test program $1" >&2; exit 1; }
shift
[ -x "$program" ] || { echo "no test program $program" >&2; exit 1; }
limit=${SKERROW_VM_TIMEOUT:-420}

qemu=$(command -v qemu-system-x86_64) || skip "qemu-system-x86_64 is not installed"
busybox=$(command -v busybox) || skip "busybox is not installed"
ldd "$busybox" >/dev/null 2>&1 && skip "$busybox is not a static program (install busybox-static)"
command -v cpio >/dev/null || skip "cpio is not installed"
kernel=$(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)
[ -n "$kernel" ] && [ -r "$kernel" ] || skip "no kernel in /boot (install linux-image-amd64)"
version=${kernel#/boot/vmlinuz-}
modules=/lib/modules/$version
[ -d "$modules" ] || skip "no modules for kernel $version in $modules"
[ -f "$(find "$modules" -name 'vivid.ko*' | head -n 1)" ] || skip "kernel $version has no vivid driver"

work=$(mktemp -d "${TMPDIR:-/tmp}/skerrow-vm.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT INT TERM

# A tiny first root: busybox, the modules that reach the host's files, and the init.
root=$work/initramfs
mkdir -p "$root/bin" "$root/dev" "$root/proc" "$root/sys" "$root/host" "$root/modules"
cp "$busybox" "$root/bin/busybox"
: >"$root/modules/order"
for module in virtio_pci 9pnet_virtio 9p; do
    modprobe -S "$version" --show-depends "$module" 2>/dev/null | while read -r verb path _; do
        [ "$verb" = insmod ] || continue
        name=$(basename "$path")
        grep -qx "$name" "$root/modules/order" && continue
        cp "$path" "$root/modules/$name" && echo "$name" >>"$root/modules/order"
    done
done
grep -qx 9p.ko "$root/modules/order" || skip "kernel $version has no 9p file system module"

# The program and its arguments, each quoted for the guest's shell.
quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }

# The guest mounts fresh tmpfs folders on /tmp and /run, which hide a checkout there; its
# top folder is then shared too and mounted back in its place.
top=""
share_mount=""
case "$program" in
/tmp/*/* | /run/*/*)
    rest=${program#/*/}
    top=${program%"/$rest"}/${rest%%/*}
    share_mount="mkdir -p $(quote "/host$top") \
    && mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=512000 hostbuild $(quote "/host$top") \
    || { echo 'SKERROW_VM_SKIP=the build folder could not be mounted'; poweroff -f; }"
    ;;
esac
command_line=$(quote "$program")
for argument in "$@"; do command_line="$command_line $(quote "$argument")"; done
# A sanitizer build's options travel with it.
sanitizer_options=""
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS; do
    value=$(printenv "$name") && sanitizer_options="$sanitizer_options $(quote "$name=$value")"
done

cat >"$root/init" <<INIT
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in \$(cat /modules/order); do insmod /modules/\$m; done
if ! mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=512000 hostroot /host; then
    echo "SKERROW_VM_SKIP=the host's files could not be mounted"
    poweroff -f
fi
mount -t devtmpfs dev /host/dev
mount -t proc proc /host/proc
mount -t sysfs sys /host/sys
mount -t tmpfs tmp /host/tmp
mount -t tmpfs run /host/run
$share_mount
echo SKERROW_VM_BOOTED
if ! chroot /host /sbin/modprobe vivid n_devs=2 >/dev/console 2>&1; then
    echo "SKERROW_VM_SKIP=the vivid driver could not be loaded"
    poweroff -f
fi
i=0
while [ ! -e /host/dev/video7 ] && [ \$i -lt 50 ]; do sleep 0.1; i=\$((i + 1)); done
mkdir -p /host/tmp/home
mkdir -m 700 /host/tmp/runtime
chroot /host /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home \\
    XDG_CONFIG_HOME=/tmp/home/.config XDG_RUNTIME_DIR=/tmp/runtime TMPDIR=/tmp \\
    QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy SKERROW_REQUIRE_WEBCAMS=2 $sanitizer_options \\
    $command_line
echo "SKERROW_VM_RESULT=\$?"
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initramfs.gz" || exit 1

accel=tcg
cpu=max
if [ -w /dev/kvm ] && [ -r /dev/kvm ]; then
    accel=kvm
    cpu=host
fi
console=$work/console.log
# The test program's arguments are in the guest's command line by now: the positional
# parameters carry the extra share (qemu doubles a comma in a path).
set --
[ -n "$top" ] && set -- -virtfs \
    "local,path=$(printf '%s' "$top" | sed 's/,/,,/g'),mount_tag=hostbuild,security_model=none,readonly=on,multidevs=remap"
echo "booting $kernel under qemu ($accel)"
timeout -k 10 "$limit" "$qemu" -accel "$accel" -cpu "$cpu" -m 1536 -smp 2 \
    -display none -monitor none -serial "file:$console" -no-reboot -nic none \
    -kernel "$kernel" -initrd "$work/initramfs.gz" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init" \
    -virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap" \
    "$@" </dev/null >"$work/qemu.log" 2>&1
qemu_status=$?
tr -d '\r' <"$console" 2>/dev/null >"$work/console.txt"
grep -v '^SKERROW_VM_' "$work/console.txt"

reason=$(sed -n 's/^SKERROW_VM_SKIP=//p' "$work/console.txt" | head -n 1)
[ -n "$reason" ] && skip "$reason"
if ! grep -q '^SKERROW_VM_BOOTED' "$work/console.txt"; then
    cat "$work/qemu.log"
    skip "the VM did not come up (qemu status $qemu_status)"
fi
result=$(sed -n 's/^SKERROW_VM_RESULT=//p' "$work/console.txt" | head -n 1)
if [ -z "$result" ]; then
    echo "FAILED: the test program did not finish within ${limit} s (qemu status $qemu_status)"
    exit 1
fi
echo "test program status in the VM: $result"
exit "$result"
