# GoogleTest from the system: the installed package natively, built from the
# system's sources for a cross build.
if(DUOLINK_GTEST_FROM_SOURCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Without result streaming, whose getaddrinfo the linker warns about in static
  # programs (see the header).
  target_compile_options(gtest PRIVATE
    "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/gtest_without_result_streaming.h")
  # GoogleTest's own build defines the GTest:: names from release 1.11 on.
  foreach(library IN ITEMS gtest gtest_main gmock)
    if(NOT TARGET GTest::${library})
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# duolink_add_test(<name> SOURCES <file>... [LIBRARIES <lib>...] [LABELS <label>...])
function(duolink_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBRARIES;LABELS")
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main GTest::gmock
                                        duolink_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
