# Every outside library, found once, as imported targets.
find_package(Threads REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Test)
find_package(PkgConfig REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libswscale libswresample libavutil)
# Headers only: the camera loads libavdevice when a webcam is opened.
pkg_check_modules(AVDEVICE REQUIRED libavdevice)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
# 7.87: the _STR protocol lists (7.85), the request hook that starts the response time-out
# (7.80) and the quick exit (7.87).
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl>=7.87)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBELF REQUIRED IMPORTED_TARGET libelf)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)

if(BUILD_TESTING)
  find_package(GTest REQUIRED)
endif()
if(BUILD_TESTING OR SKERROW_DEMO)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(SKERROW_BENCH AND NOT SKERROW_SANITIZE)
  find_package(benchmark REQUIRED)
endif()
