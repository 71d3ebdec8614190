# Target code (app/, config/) is compiled against the platform's headers only and
# then bound to the host board: its objects are linked into one relocatable
# object whose references to the C library's names are renamed to the board's
# implementations (board/target/target_symbols.map). The host C library, the test
# framework and the board keep the real functions. A bound object that still
# refers to anything but the platform fails the build.

# The compiler's own freestanding headers (stddef.h, stdint.h), found with the
# build's flags, one argument each (-m32 selects the cross compiler's 32-bit set).
separate_arguments(duolink_cxx_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} ${duolink_cxx_flags} -print-file-name=include
  OUTPUT_VARIABLE DUOLINK_COMPILER_INCLUDE
  RESULT_VARIABLE duolink_print_include_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT duolink_print_include_result EQUAL 0 OR NOT IS_DIRECTORY "${DUOLINK_COMPILER_INCLUDE}")
  message(FATAL_ERROR "cannot find the compiler's include directory (${DUOLINK_COMPILER_INCLUDE})")
endif()

set(DUOLINK_SYMBOL_MAP ${CMAKE_SOURCE_DIR}/board/target/target_symbols.map)

add_library(duolink_target_flags INTERFACE)
target_compile_options(duolink_target_flags INTERFACE
  -nostdinc -isystem ${DUOLINK_COMPILER_INCLUDE}
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-stack-protector)
target_link_libraries(duolink_target_flags INTERFACE duolink_platform_api duolink_target_libc
                                                     duolink_warnings)

# duolink_bound_object(<name> SOURCES <file>...)
# Compiles the sources as target code and defines ${<name>_OBJECT}, the bound
# object to add to an executable's sources.
function(duolink_bound_object name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;INCLUDES")
  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  target_link_libraries(${name}_objects PRIVATE duolink_target_flags)
  target_include_directories(${name}_objects PRIVATE ${ARG_INCLUDES})
  set(unbound ${CMAKE_CURRENT_BINARY_DIR}/${name}.unbound.o)
  set(bound ${CMAKE_CURRENT_BINARY_DIR}/${name}.o)
  separate_arguments(link_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  add_custom_command(
    OUTPUT ${bound}
    COMMAND ${CMAKE_CXX_COMPILER} ${link_flags} -r -nostdlib -o ${unbound}
            "$<TARGET_OBJECTS:${name}_objects>"
    COMMAND ${CMAKE_OBJCOPY} --redefine-syms=${DUOLINK_SYMBOL_MAP} ${unbound} ${bound}
    COMMAND ${CMAKE_COMMAND} -DOBJECT=${bound} -DNM=${CMAKE_NM}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_bound_object.cmake
    DEPENDS ${name}_objects "$<TARGET_OBJECTS:${name}_objects>" ${DUOLINK_SYMBOL_MAP}
            ${CMAKE_SOURCE_DIR}/cmake/check_bound_object.cmake
    COMMAND_EXPAND_LISTS
    COMMENT "Binding target code ${name} to the host board"
    VERBATIM)
  add_custom_target(${name}_bound DEPENDS ${bound})
  set(${name}_OBJECT ${bound} PARENT_SCOPE)
endfunction()
