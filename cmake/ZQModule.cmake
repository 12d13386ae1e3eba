# Build helpers shared by every folder of the tree.
#
# A module is built twice: <name>_dev (development flavour, ZQ_DEVTOOLS=1: assertions, debug screens,
# developer settings) and <name>_rel (release flavour, ZQ_LATER=1: the later-version behaviour).
# A module lists the modules it uses by name; each flavour links the same flavour of its neighbours.
# The release flavour of a module is compiled only when something the build makes links it (karaoke_rel, a release
# test or benchmark); `cmake --build <dir> --target release_flavour` compiles every module's release flavour.

set(ZQ_FLAVOURS dev rel)
set(ZQ_FLAVOUR_DEFS_dev ZQ_DEVTOOLS=1 ZQ_LATER=0)
set(ZQ_FLAVOUR_DEFS_rel ZQ_DEVTOOLS=0 ZQ_LATER=1)
add_custom_target(release_flavour)

# Adds every child folder of DIR that has a CMakeLists.txt; folders without one are searched further down.
function(zq_add_subdirectories dir)
  if(NOT IS_DIRECTORY ${dir})
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    set(path ${dir}/${child})
    if(IS_DIRECTORY ${path} AND NOT child MATCHES "^\\.")
      if(EXISTS ${path}/CMakeLists.txt)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
        add_subdirectory(${path} ${PROJECT_BINARY_DIR}/${rel})
      else()
        zq_add_subdirectories(${path})
      endif()
    endif()
  endforeach()
endfunction()

# zq_add_module(NAME <name> SOURCES ... [DEPS <modules>...] [EXTERNAL <imported targets>...])
function(zq_add_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;DEPS;EXTERNAL" ${ARGN})
  foreach(fl ${ZQ_FLAVOURS})
    set(t ${M_NAME}_${fl})
    add_library(${t} STATIC ${M_SOURCES})
    if(ZQ_UNITY_BUILD)
      # Units whose file-local names clash with a neighbour's stay out of the batches through their own
      # SKIP_UNITY_BUILD_INCLUSION property, set next to the module.
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZQ_UNITY_BATCH_SIZE})
    endif()
    target_compile_definitions(${t} PUBLIC ${ZQ_FLAVOUR_DEFS_${fl}})
    target_include_directories(${t} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(d ${M_DEPS})
      target_link_libraries(${t} PUBLIC ${d}_${fl})
    endforeach()
    target_link_libraries(${t} PUBLIC ${M_EXTERNAL} Threads::Threads)
  endforeach()
  zq_release_flavour_only_on_demand(${M_NAME}_rel)
endfunction()

# Leaves a release-flavour target out of the default build (it is still built for whatever links it) and lists it
# under the release_flavour target.
function(zq_release_flavour_only_on_demand target)
  set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  add_dependencies(release_flavour ${target})
endfunction()

# The code of test, benchmark and replay programs is mostly assertions and calls into the modules: in the Debug
# build it compiles two to four times faster without optimisation and runs about as fast, since the work happens in
# the modules, which keep the build type's flags.
function(zq_program_code_unoptimised target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
endfunction()

# zq_add_program(NAME <name> FLAVOUR dev|rel SOURCES ... DEPS <modules>...)
function(zq_add_program)
  cmake_parse_arguments(P "" "NAME;FLAVOUR" "SOURCES;DEPS;EXTERNAL" ${ARGN})
  add_executable(${P_NAME} ${P_SOURCES})
  set_target_properties(${P_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  target_compile_definitions(${P_NAME} PRIVATE ${ZQ_FLAVOUR_DEFS_${P_FLAVOUR}})
  foreach(d ${P_DEPS})
    target_link_libraries(${P_NAME} PRIVATE ${d}_${P_FLAVOUR})
  endforeach()
  target_link_libraries(${P_NAME} PRIVATE ${P_EXTERNAL} Threads::Threads)
endfunction()

# Longest a test may run before CTest stops it and counts it failed, so a hang fails fast instead of holding CI.
# Every case takes well under a second alone; the slowest program, all its cases in one process under the
# sanitizers, a few tens of seconds on a loaded two-core machine.
set(ZQ_TEST_CASE_TIMEOUT 120)
set(ZQ_TEST_PROGRAM_TIMEOUT 600)

# The test units share one precompiled GoogleTest header. It is compiled with the flags of the test programs (the
# build type's, the sanitizers', -O0 in Debug) but without the definitions that tell them apart (flavour, fixture
# paths): GCC takes a precompiled header in a unit that defines more, as long as the header never reads those
# names, and refuses one whose definitions differ. Other compilers are stricter, so they compile without one.
# Extra compile options (after the name) make a header for units compiled with them.
function(zq_test_pch_library name)
  if(TARGET ${name})
    return()
  endif()
  set(src ${PROJECT_BINARY_DIR}/zq_test_pch.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// Compiles the precompiled header that every test unit includes first.\n")
  add_library(${name} OBJECT ${src})
  zq_program_code_unoptimised(${name})
  target_compile_options(${name} PRIVATE ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest)
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
endfunction()

function(zq_test_precompiled_header target)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  zq_test_pch_library(zq_test_pch)
  target_precompile_headers(${target} REUSE_FROM zq_test_pch)
endfunction()

# A test that reads memory the sanitized build poisons on purpose (a heap's block headers, its free blocks) is
# compiled without AddressSanitizer's checks, the rest of the sanitizers kept. Its units take a precompiled header
# compiled the same way: GCC refuses one whose sanitizer flags differ and parses the header in every unit instead.
function(zq_test_without_address_checks target)
  if(NOT ZQ_SANITIZE)
    return()
  endif()
  target_compile_options(${target} PRIVATE -fno-sanitize=address)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    zq_test_pch_library(zq_test_pch_no_address_checks -fno-sanitize=address)
    target_precompile_headers(${target} REUSE_FROM zq_test_pch_no_address_checks)
  endif()
endfunction()

# zq_add_test(NAME <name> SOURCES ... DEPS <modules>... [FLAVOUR dev|rel] [EXTERNAL ...] [LABELS ...])
# Tests link the development flavour unless they test a release difference. LABELS become CTest labels of every
# test case (e.g. "threads": the cases that the ThreadSanitizer build runs).
# CTest lists every test case of the program on its own (found when CTest starts) and runs each in a process of its
# own, unless the environment variable ZQ_TEST_WHOLE_PROGRAMS is set to 1 when CTest runs: then each test program is
# one CTest test that runs all its cases in one process, which saves the sanitizers' start and leak check per case.
function(zq_add_test)
  cmake_parse_arguments(T "" "NAME;FLAVOUR" "SOURCES;DEPS;EXTERNAL;LABELS" ${ARGN})
  if(NOT T_FLAVOUR)
    set(T_FLAVOUR dev)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  zq_program_code_unoptimised(${T_NAME})
  target_compile_definitions(${T_NAME} PRIVATE ${ZQ_FLAVOUR_DEFS_${T_FLAVOUR}}
                             ZQ_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  foreach(d ${T_DEPS})
    target_link_libraries(${T_NAME} PRIVATE ${d}_${T_FLAVOUR})
  endforeach()
  target_link_libraries(${T_NAME} PRIVATE ${T_EXTERNAL} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  zq_test_precompiled_header(${T_NAME})
  include(GoogleTest)
  set(properties TIMEOUT ${ZQ_TEST_CASE_TIMEOUT})
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES ${properties})
  # The discovery appended its CTest script to the folder's list; CTest reads ours instead, which picks the form.
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(POP_BACK includes per_case)
  set(whole ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_whole_or_per_case.cmake)
  file(GENERATE OUTPUT ${whole} CONTENT "if(\"\$ENV{ZQ_TEST_WHOLE_PROGRAMS}\" STREQUAL \"1\")
  add_test([=[${T_NAME}]=] \"$<TARGET_FILE:${T_NAME}>\")
  set_tests_properties([=[${T_NAME}]=] PROPERTIES WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\"
                       TIMEOUT ${ZQ_TEST_PROGRAM_TIMEOUT} LABELS [=[${T_LABELS}]=])
else()
  include(\"${per_case}\")
endif()
")
  list(APPEND includes ${whole})
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${includes})
endfunction()

# zq_add_bench(NAME <name> SOURCES ... DEPS <modules>... [FLAVOUR dev|rel] [EXTERNAL ...]): Google Benchmark programs,
# never run by CTest. They time what players run, the release flavour, unless FLAVOUR dev asks for the development
# flavour's costs (its checks, its debug output).
function(zq_add_bench)
  cmake_parse_arguments(B "" "NAME;FLAVOUR" "SOURCES;DEPS;EXTERNAL" ${ARGN})
  if(NOT B_FLAVOUR)
    set(B_FLAVOUR rel)
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  zq_program_code_unoptimised(${B_NAME})
  target_compile_definitions(${B_NAME} PRIVATE ${ZQ_FLAVOUR_DEFS_${B_FLAVOUR}})
  foreach(d ${B_DEPS})
    target_link_libraries(${B_NAME} PRIVATE ${d}_${B_FLAVOUR})
  endforeach()
  target_link_libraries(${B_NAME} PRIVATE ${B_EXTERNAL} benchmark::benchmark Threads::Threads)
endfunction()

# zq_add_fuzz(NAME <name> SOURCES ... DEPS <modules>... [CORPUS <dir>])
# The target defines LLVMFuzzerTestOneInput. With ZQ_FUZZ (clang) it is a libFuzzer program; otherwise it is
# linked with a replay driver. Either way CTest runs it over its corpus (libFuzzer: -runs=0 runs the seeds and
# stops), so every seed is checked under the sanitizers.
function(zq_add_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;DEPS" ${ARGN})
  if(ZQ_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    # One copy of the replay driver serves every target.
    if(NOT TARGET zq_fuzz_replay_main)
      add_library(zq_fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
      zq_program_code_unoptimised(zq_fuzz_replay_main)
    endif()
    add_executable(${F_NAME} ${F_SOURCES})
    zq_program_code_unoptimised(${F_NAME})
    target_link_libraries(${F_NAME} PRIVATE zq_fuzz_replay_main)
  endif()
  target_compile_definitions(${F_NAME} PRIVATE ${ZQ_FLAVOUR_DEFS_dev})
  foreach(d ${F_DEPS})
    target_link_libraries(${F_NAME} PRIVATE ${d}_dev)
  endforeach()
  target_link_libraries(${F_NAME} PRIVATE Threads::Threads)
  if(F_CORPUS AND ZQ_FUZZ)
    add_test(NAME ${F_NAME}.replay COMMAND ${F_NAME} -runs=0 ${F_CORPUS})
  elseif(F_CORPUS)
    add_test(NAME ${F_NAME}.replay COMMAND ${F_NAME} ${F_CORPUS})
    set_tests_properties(${F_NAME}.replay PROPERTIES TIMEOUT ${ZQ_TEST_CASE_TIMEOUT})
  endif()
endfunction()
