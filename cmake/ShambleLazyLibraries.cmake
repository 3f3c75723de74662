# Shared libraries that a program opens at their first call instead of at
# launch. The navigation libraries are needed only once a level with a
# navigation mesh loads, yet mapping and relocating them cost every launch
# about as much as the game's own type registration.
#
# shamble_lazy_library(<name> <library>) makes the INTERFACE target <name>,
# which modules link instead of <library>. A target whose SHAMBLE_LAZY_LIBRARIES
# property is on gets, in its place, one entry point per function the library
# exports (generated here from the library's dynamic symbol table) that opens
# the library on its first call and goes on to the function (app/LazyLibrary.h);
# every other target links <library> as before. Where the entry points cannot
# be made (no such library, not x86-64 ELF, a library exporting data), <name>
# is plain <library>.
option(SHAMBLE_LAZY_LIBRARIES "Open the navigation libraries at their first call in the programs" ON)

function(shamble_lazy_library NAME LIB)
  add_library(${NAME} INTERFACE)
  set(reason "")
  find_library(SHAMBLE_LAZY_${LIB}_PATH NAMES ${LIB})
  if(NOT SHAMBLE_LAZY_LIBRARIES)
    set(reason "SHAMBLE_LAZY_LIBRARIES is off")
  elseif(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$" OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(reason "the entry points are written for x86-64 Linux")
  elseif(NOT SHAMBLE_LAZY_${LIB}_PATH OR NOT CMAKE_NM OR NOT CMAKE_OBJDUMP)
    set(reason "no lib${LIB}.so, nm or objdump found")
  endif()
  if(NOT reason)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${SHAMBLE_LAZY_${LIB}_PATH} OUTPUT_VARIABLE headers RESULT_VARIABLE rc1)
    execute_process(COMMAND ${CMAKE_NM} -D --defined-only ${SHAMBLE_LAZY_${LIB}_PATH} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc2)
    string(REGEX MATCH "SONAME +([^\n ]+)" soname_line "${headers}")
    set(soname "${CMAKE_MATCH_1}")
    if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0 OR NOT soname)
      set(reason "cannot read the soname or symbols of ${SHAMBLE_LAZY_${LIB}_PATH}")
    endif()
  endif()
  set(functions "")
  if(NOT reason)
    string(REPLACE "\n" ";" lines "${symbols}")
    foreach(line IN LISTS lines)
      # "<address> <type> <name>[@version]"; T is a function in the text
      # section. Data (B, D, R, V) cannot go through an entry point.
      if(line MATCHES "^[0-9a-f]+ ([A-Za-z]) ([^@ ]+)")
        set(type "${CMAKE_MATCH_1}")
        set(sym "${CMAKE_MATCH_2}")
        if(type STREQUAL "T")
          list(APPEND functions "${sym}")
        elseif(type MATCHES "^[BDGRS]$")
          set(reason "lib${LIB} exports the data symbol ${sym}")
          break()
        endif()
      endif()
    endforeach()
    if(NOT reason AND NOT functions)
      set(reason "lib${LIB} exports no function")
    endif()
  endif()
  if(reason)
    message(STATUS "${LIB} is linked at launch: ${reason}")
    target_link_libraries(${NAME} INTERFACE ${LIB})
    return()
  endif()

  # Each entry point reads the function's address from the table; an empty
  # slot goes to shamble_lazy_enter with the library in r10 and the slot in
  # r11, neither of which carries an argument.
  set(names "")
  set(offsets "")
  set(stubs "")
  set(offset 0)
  set(index 0)
  foreach(sym IN LISTS functions)
    string(APPEND names "    \"${sym}\\0\"\n")
    string(APPEND offsets "${offset}, ")
    string(LENGTH "${sym}" len)
    math(EXPR offset "${offset} + ${len} + 1")
    math(EXPR slot "${index} * 8")
    string(APPEND stubs
      "    .globl ${sym}\n    .hidden ${sym}\n    .type ${sym}, @function\n    .p2align 4\n${sym}:\n"
      "    movq shamble_lazy_addresses_${NAME}+${slot}(%rip), %r11\n    testq %r11, %r11\n    jz 1f\n    jmpq *%r11\n"
      "1:  leaq shamble_lazy_library_${NAME}(%rip), %r10\n    movl $${index}, %r11d\n    jmp shamble_lazy_enter\n"
      "    .size ${sym}, .-${sym}\n")
    math(EXPR index "${index} + 1")
  endforeach()
  set(source "// Made by cmake/ShambleLazyLibraries.cmake from ${SHAMBLE_LAZY_${LIB}_PATH}; do not edit.
// The entry points of ${soname}'s ${index} functions, which open it at the first call.
#include \"app/LazyLibrary.h\"

namespace {
constexpr char kNames[] =
${names};
constexpr unsigned kOffsets[] = {${offsets}};
}  // namespace

extern \"C\" {
__attribute__((visibility(\"hidden\"))) void* shamble_lazy_addresses_${NAME}[${index}];
__attribute__((visibility(\"hidden\"))) constinit shamble_app::LazyLibrary shamble_lazy_library_${NAME}{
    \"${soname}\", kNames, kOffsets, shamble_lazy_addresses_${NAME}, ${index}};
}

asm(R\"(
    .pushsection .text
${stubs}    .popsection
)\");
")
  set(out ${PROJECT_BINARY_DIR}/lazy/${NAME}.cpp)
  file(WRITE ${out}.new "${source}")
  configure_file(${out}.new ${out} COPYONLY)
  add_library(${NAME}_entry_points STATIC ${out})
  target_include_directories(${NAME}_entry_points PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${NAME}_entry_points PUBLIC shamble_lazy_runtime)
  target_link_libraries(${NAME} INTERFACE
    "$<IF:$<BOOL:$<TARGET_PROPERTY:SHAMBLE_LAZY_LIBRARIES>>,${NAME}_entry_points,${LIB}>")
endfunction()
