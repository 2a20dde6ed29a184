# Every library comes from Debian's packages (scripts/install-deps installs them).

find_package(Boost 1.81.0 EXACT CONFIG REQUIRED COMPONENTS json)
find_package(Threads REQUIRED)
# PNG: libdeflate under our own writer and libpng as the benchmarks' baseline (libspng below).
find_package(PkgConfig REQUIRED)
pkg_check_modules(libdeflate REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(libpng REQUIRED IMPORTED_TARGET libpng)
if(NOT VELTO_FUZZ)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(spng REQUIRED IMPORTED_TARGET spng)
pkg_check_modules(utf8proc REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(atspi REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0 gio-2.0)
# The KDE Plasma backend: GDBus with file-descriptor passing, desktop entries, a Wayland client.
pkg_check_modules(giounix REQUIRED IMPORTED_TARGET gio-unix-2.0)
pkg_check_modules(waylandclient REQUIRED IMPORTED_TARGET wayland-client)
# The X11 desktop backend of the helper.
pkg_check_modules(x11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(xi REQUIRED IMPORTED_TARGET xi)
pkg_check_modules(xtst REQUIRED IMPORTED_TARGET xtst)
pkg_check_modules(xcomposite REQUIRED IMPORTED_TARGET xcomposite)
pkg_check_modules(xrandr REQUIRED IMPORTED_TARGET xrandr)
pkg_check_modules(xfixes REQUIRED IMPORTED_TARGET xfixes)
pkg_check_modules(xext REQUIRED IMPORTED_TARGET xext)
# The GNOME Wayland backend: GDBus for the shell and Mutter, PipeWire for their recordings.
pkg_check_modules(gio REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(pipewire REQUIRED IMPORTED_TARGET libpipewire-0.3)
