# hidapi (the system's natively, the setup script's build for Windows) and GoogleTest from source.
if(WIN32)
  find_path(HIDAPI_INCLUDE_DIR hidapi/hidapi.h
            PATHS ${VISTREL_DEPS}/hidapi-win64/include NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_library(HIDAPI_LIBRARY hidapi
               PATHS ${VISTREL_DEPS}/hidapi-win64/lib NO_DEFAULT_PATH
               NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  add_library(hidapi STATIC IMPORTED)
  set_target_properties(hidapi PROPERTIES IMPORTED_LOCATION ${HIDAPI_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${HIDAPI_INCLUDE_DIR})
  target_link_libraries(hidapi INTERFACE setupapi)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET GLOBAL hidapi-hidraw)
  add_library(hidapi ALIAS PkgConfig::HIDAPI)
endif()
# The header alone, for code that implements the hidapi calls itself (the simulator).
add_library(hidapi_headers INTERFACE)
if(WIN32)
  target_include_directories(hidapi_headers INTERFACE ${HIDAPI_INCLUDE_DIR})
endif()

set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

if(NOT WIN32)
  find_package(benchmark QUIET)
endif()
