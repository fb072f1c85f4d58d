# Cross build for Debian s390x (s390x-linux-gnu), run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QUARNEL_DEB_ARCH s390x)
set(QUARNEL_TRIPLE s390x-linux-gnu)
set(QUARNEL_QEMU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
