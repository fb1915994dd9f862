find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Concurrent Network DBus Multimedia MultimediaWidgets Test)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
# libheif's HEVC codec, driven directly to decode on the calling thread.
pkg_check_modules(DE265 REQUIRED IMPORTED_TARGET libde265)
# The thread-safe build of LibRaw: several decodes run at once on the pool.
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
# XXH3, to check that a drive gives back what the copy jobs wrote to it.
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
# Videos are read, decoded, scaled and resampled with FFmpeg's libraries, which Qt
# Multimedia's FFmpeg backend brings along.
pkg_check_modules(AVFORMAT REQUIRED IMPORTED_TARGET libavformat)
pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec)
pkg_check_modules(AVUTIL REQUIRED IMPORTED_TARGET libavutil)
pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
pkg_check_modules(SWRESAMPLE REQUIRED IMPORTED_TARGET libswresample)
# The display's colour profile is read from the X server when the app runs on X11.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
