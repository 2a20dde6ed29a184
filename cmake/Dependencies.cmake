# Every library comes from Debian's packages (scripts/install-deps installs them).

find_package(Boost 1.81.0 EXACT CONFIG REQUIRED COMPONENTS json)
find_package(Threads REQUIRED)
if(NOT VELTO_FUZZ)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()
