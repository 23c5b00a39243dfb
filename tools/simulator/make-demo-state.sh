#!/usr/bin/env bash
# Writes a complete demo tablet (Android 4.0 on an RK29 board, in normal mode) into
# the simulator state folder DIR; an existing folder is replaced. See docs/simulator.md.
set -euo pipefail
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
dir=$1
rm -rf -- "$dir"
mkdir -p -- "$dir"
cd -- "$dir"

echo normal > mode
echo 20120611RK29A0B1 > serial
cat > props <<'PROPS'
ro.product.model=晴川 T9 平板
ro.product.brand=rockchip
ro.product.manufacturer=rockchip
ro.product.board=rk29sdk
ro.product.device=rk29sdk
ro.product.name=rk29sdk
ro.product.version=1.0.3
ro.board.platform=rk29xx
ro.build.version.release=4.0.3
ro.build.version.sdk=15
ro.build.display.id=rk29sdk-eng 4.0.3 IML74K eng.build.20120611.030600 test-keys
ro.build.date=Mon Jun 11 03:06:00 CST 2012
ro.build.date.utc=1339383960
ro.serialno=20120611RK29A0B1
ro.secure=1
PROPS
cat > cpuinfo <<'CPU'
Processor	: ARMv7 Processor rev 2 (v7l)
BogoMIPS	: 1199.30
Features	: swp half thumb fastmult vfp edsp neon vfpv3 
CPU implementer	: 0x41
CPU architecture: 7
CPU variant	: 0x2
CPU part	: 0xc08
CPU revision	: 2

Hardware	: RK29board
Revision	: 0000
Serial		: 0000000000000000
CPU
echo 'Linux version 2.6.32.27 (build@rk29) (gcc version 4.4.3 (GCC) ) #1 PREEMPT Mon Jun 11 03:06:00 CST 2012' > version
cat > flags <<'FLAGS'
busybox=1
su=1
remount=1
FLAGS
# USB ids per mode (vendor:product), read by the simulated USB bus.
cat > usb <<'USB'
normal=2207:0010
loader=2207:290a
USB

stamp=201206110306
mkdir -p root/system/app root/system/bin root/data/app root/data/local/tmp root/mnt/sdcard/DCIM/Camera \
  root/mnt/sdcard/Download root/mnt/sdcard/音乐 root/mnt/sdcard/"my files" root/proc
ln -s /mnt/sdcard root/sdcard
printf 'ro.build.display.id=rk29sdk-eng 4.0.3\n' > root/system/build.prop
for apk in com.example.reader-1.apk com.tovix.market-2.apk org.demo.game-1.apk; do
  printf 'PK\003\004demo package %s\n' "$apk" > "root/data/app/$apk"
done
printf 'PK\003\004settings\n' > root/system/app/Settings.apk
head -c 1234 /dev/zero | tr '\0' 'j' > root/mnt/sdcard/DCIM/Camera/IMG_20120611_0306.jpg
printf 'hello\n' > root/mnt/sdcard/Download/readme.txt
printf 'la la\n' > root/mnt/sdcard/音乐/歌曲.mp3
printf 'notes\n' > root/mnt/sdcard/"my files"/"my file.txt"
printf 'gbk\n' > root/mnt/sdcard/"$(printf '\xd5\xd5\xc6\xac')".jpg   # a GBK name, not UTF-8
printf 'x\n' > root/mnt/sdcard/.hidden
chmod 644 root/data/app/*.apk root/system/app/*.apk
find root -exec touch -h -t "$stamp" {} +
: > adb.log
echo "$dir"
