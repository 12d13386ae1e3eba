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

# Sets OUT to 1 when FILE, or a project header it includes, names a flavour macro, or includes a header that cannot be
# found among DIRS (and so cannot be looked at); otherwise to 0. PARTIAL is set to 1 when the answer 0 leaned on a file
# whose scan was still under way (an include cycle): such an answer is not remembered. KEY names the search path.
function(_zq_flavour_scan file key dirs out partial)
  get_property(memo GLOBAL PROPERTY "ZQ_FLAVOUR_DEP:${key}:${file}")
  if("${memo}" STREQUAL "busy")
    set(${out} 0 PARENT_SCOPE)
    set(${partial} 1 PARENT_SCOPE)
    return()
  elseif(NOT "${memo}" STREQUAL "")
    set(${out} ${memo} PARENT_SCOPE)
    set(${partial} 0 PARENT_SCOPE)
    return()
  endif()
  get_property(direct GLOBAL PROPERTY "ZQ_FLAVOUR_FILE:${file}")
  if("${direct}" STREQUAL "")
    file(STRINGS ${file} lines REGEX "ZQ_DEVTOOLS|ZQ_LATER|^[ \t]*#[ \t]*include[ \t]*\"")
    set(direct 0)
    foreach(line IN LISTS lines)
      if(line MATCHES "ZQ_DEVTOOLS|ZQ_LATER")
        set(direct 1)
        break()
      elseif(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        list(APPEND direct ${CMAKE_MATCH_1})
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY "ZQ_FLAVOUR_FILE:${file}" "${direct}")
  endif()
  list(POP_FRONT direct mentions)
  if(mentions)
    set_property(GLOBAL PROPERTY "ZQ_FLAVOUR_DEP:${key}:${file}" 1)
    set(${out} 1 PARENT_SCOPE)
    set(${partial} 0 PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY "ZQ_FLAVOUR_DEP:${key}:${file}" busy)
  get_filename_component(here ${file} DIRECTORY)
  set(leaned 0)
  set(result 0)
  foreach(inc IN LISTS direct)
    set(found 0)
    # Every place the name exists is looked at, whichever the compiler picks.
    foreach(d ${here} ${dirs})
      if(EXISTS ${d}/${inc} AND NOT IS_DIRECTORY ${d}/${inc})
        set(found 1)
        get_filename_component(path ${d}/${inc} ABSOLUTE)
        _zq_flavour_scan(${path} ${key} "${dirs}" dep part)
        if(dep)
          set(result 1)
          break()
        endif()
        if(part)
          set(leaned 1)
        endif()
      endif()
    endforeach()
    if(result OR NOT found)
      set(result 1)
      break()
    endif()
  endforeach()
  if(result)
    set_property(GLOBAL PROPERTY "ZQ_FLAVOUR_DEP:${key}:${file}" 1)
  elseif(leaned)
    set_property(GLOBAL PROPERTY "ZQ_FLAVOUR_DEP:${key}:${file}" "")
  else()
    set_property(GLOBAL PROPERTY "ZQ_FLAVOUR_DEP:${key}:${file}" 0)
  endif()
  set(${out} ${result} PARENT_SCOPE)
  set(${partial} ${leaned} PARENT_SCOPE)
endfunction()

# zq_add_module(NAME <name> SOURCES ... [DEPS <modules>...] [EXTERNAL <imported targets>...])
#
# A source that the flavour cannot change (neither it nor any project header it includes names ZQ_DEVTOOLS or
# ZQ_LATER) is compiled once, with the development flavour's settings, into <name>_common, whose objects both
# flavours' libraries hold. Whatever a module's folder adds to <name>_dev later (options, definitions, neighbours) is
# taken over by <name>_common through generator expressions, so both stay compiled alike.
function(zq_add_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;DEPS;EXTERNAL" ${ARGN})
  # The folders a quoted include may come from: the includer's own, the tree's roots, the module's and its
  # neighbours' (those defined so far; a header found nowhere makes its includer count as flavoured).
  set(dirs ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/ZQLib/Src ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(d ${M_DEPS})
    get_property(ddirs GLOBAL PROPERTY ZQ_MODULE_DIRS_${d})
    list(APPEND dirs ${ddirs})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set_property(GLOBAL PROPERTY ZQ_MODULE_DIRS_${M_NAME} ${CMAKE_CURRENT_SOURCE_DIR} ${dirs})
  string(MD5 key "${dirs}")
  set(common)
  set(flavoured)
  foreach(src ${M_SOURCES})
    get_filename_component(path ${src} ABSOLUTE)
    set(dep 1)
    if(ZQ_SHARE_COMMON_SOURCES AND EXISTS ${path})
      _zq_flavour_scan(${path} ${key} "${dirs}" dep part)
    endif()
    if(dep)
      list(APPEND flavoured ${src})
    else()
      list(APPEND common ${src})
    endif()
  endforeach()
  if(common)
    set(c ${M_NAME}_common)
    add_library(${c} OBJECT ${common})
    foreach(prop INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
      set_property(TARGET ${c} PROPERTY ${prop} "$<TARGET_PROPERTY:${M_NAME}_dev,${prop}>")
    endforeach()
    # The outside libraries' headers stay system headers (their warnings are not ours).
    foreach(e ${M_EXTERNAL})
      if(TARGET ${e})
        target_link_libraries(${c} PRIVATE ${e})
      endif()
    endforeach()
  endif()
  foreach(fl ${ZQ_FLAVOURS})
    set(t ${M_NAME}_${fl})
    add_library(${t} STATIC ${flavoured})
    if(common)
      target_sources(${t} PRIVATE $<TARGET_OBJECTS:${M_NAME}_common>)
    endif()
    target_compile_definitions(${t} PUBLIC ${ZQ_FLAVOUR_DEFS_${fl}})
    target_include_directories(${t} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(d ${M_DEPS})
      target_link_libraries(${t} PUBLIC ${d}_${fl})
    endforeach()
    target_link_libraries(${t} PUBLIC ${M_EXTERNAL} Threads::Threads)
  endforeach()
  if(ZQ_UNITY_BUILD)
    # Units whose file-local names clash with a neighbour's stay out of the batches through their own
    # SKIP_UNITY_BUILD_INCLUSION property, set next to the module.
    foreach(t ${M_NAME}_dev ${M_NAME}_rel ${M_NAME}_common)
      if(TARGET ${t})
        set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZQ_UNITY_BATCH_SIZE})
      endif()
    endforeach()
  endif()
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

# Links the sanitizer build's default options (cmake/AsanDefaults.cpp, cmake/TsanDefaults.cpp) into a program of
# the tree.
function(zq_link_sanitizer_defaults target)
  if(TARGET zq_asan_defaults)
    target_link_libraries(${target} PRIVATE zq_asan_defaults)
  endif()
  if(TARGET zq_tsan_defaults)
    target_link_libraries(${target} PRIVATE zq_tsan_defaults)
  endif()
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
  zq_link_sanitizer_defaults(${P_NAME})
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

# Support sources that many test programs list (the clocks that the menu and input tests link in place of
# ZQSys_GetTime): compiled once per flavour and linked into each of those programs, not compiled for every one.
set(ZQ_TEST_SHARED_SOURCES ${PROJECT_SOURCE_DIR}/tests/ZQLib/MenuLib/MenuLibTestClock.cpp
                           ${PROJECT_SOURCE_DIR}/tests/ZQLib/ZQInput/InputTestClock.cpp)

# zq_add_test(NAME <name> SOURCES ... DEPS <modules>... [FLAVOUR dev|rel] [EXTERNAL ...] [LABELS ...]
#             [PARTS <gtest filter>...] [COST <seconds>])
# Tests link the development flavour unless they test a release difference. LABELS become CTest labels of every
# test case (e.g. "threads": the cases that the ThreadSanitizer build runs).
# CTest lists every test case of the program on its own (found when CTest starts) and runs each in a process of its
# own, unless the environment variable ZQ_TEST_WHOLE_PROGRAMS is set to 1 when CTest runs: then each test program is
# one CTest test that runs all its cases in one process, which saves the sanitizers' start and leak check per case.
# A program whose cases take minutes together names PARTS: each filter's cases run as a CTest test of their own,
# <name>.1, <name>.2 ..., and the cases no filter names as the last one, so that the parts run side by side. Cases that
# share a suite's set-up (one game run) belong in the same part. COST, about how many seconds the program (each part)
# takes whole under the sanitizers, lets CTest start the longest first on a clean build, before it has timings of its
# own.
function(zq_add_test)
  cmake_parse_arguments(T "" "NAME;FLAVOUR;COST" "SOURCES;DEPS;EXTERNAL;LABELS;PARTS" ${ARGN})
  if(NOT T_FLAVOUR)
    set(T_FLAVOUR dev)
  endif()
  set(sources)
  set(shared)
  foreach(src ${T_SOURCES})
    get_filename_component(path ${src} ABSOLUTE)
    if(path IN_LIST ZQ_TEST_SHARED_SOURCES)
      get_filename_component(stem ${path} NAME_WE)
      set(lib zq_test_${stem}_${T_FLAVOUR})
      if(NOT TARGET ${lib})
        add_library(${lib} OBJECT ${path})
        zq_program_code_unoptimised(${lib})
        target_compile_definitions(${lib} PRIVATE ${ZQ_FLAVOUR_DEFS_${T_FLAVOUR}})
      endif()
      list(APPEND shared ${lib})
    else()
      list(APPEND sources ${src})
    endif()
  endforeach()
  add_executable(${T_NAME} ${sources})
  # In a unity build a test program's sources compile as one unit: a test unit spends seconds on GoogleTest's templates
  # and on loading the precompiled header however few cases it holds. The programs whose sources keep file-local
  # helpers of the same names compile source by source (cmake/ZQUnity.cmake).
  list(LENGTH sources count)
  if(ZQ_UNITY_BUILD AND count GREATER 1)
    set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  endif()
  zq_program_code_unoptimised(${T_NAME})
  # GCC 12 optimising takes the inlined copies of std::string's operator+ (a literal and a short string, as the tests
  # build their paths and names everywhere) for reads and writes out of bounds; the library's code is right. Only the
  # compiler seen doing it is told to keep quiet.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${T_NAME} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE ${ZQ_FLAVOUR_DEFS_${T_FLAVOUR}}
                             ZQ_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  target_link_libraries(${T_NAME} PRIVATE ${shared})
  foreach(d ${T_DEPS})
    target_link_libraries(${T_NAME} PRIVATE ${d}_${T_FLAVOUR})
  endforeach()
  target_link_libraries(${T_NAME} PRIVATE ${T_EXTERNAL} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  zq_link_sanitizer_defaults(${T_NAME})
  zq_test_precompiled_header(${T_NAME})
  include(GoogleTest)
  # A case of a program that takes minutes (its COST) may take as long run alone: it gets twice that.
  set(case_timeout ${ZQ_TEST_CASE_TIMEOUT})
  if(T_COST)
    math(EXPR scaled "2 * ${T_COST}")
    if(scaled GREATER case_timeout)
      set(case_timeout ${scaled})
    endif()
  endif()
  set(properties TIMEOUT ${case_timeout})
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES ${properties})
  # The discovery appended its CTest script to the folder's list; CTest reads ours instead, which picks the form.
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(POP_BACK includes per_case)
  set(whole ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_whole_or_per_case.cmake)
  set(cost)
  if(T_COST)
    set(cost "COST ${T_COST}")
  endif()
  set(adds)
  set(index 0)
  set(named)
  foreach(filter ${T_PARTS} REST)
    if(NOT T_PARTS)
      set(name ${T_NAME})
      set(argument)
    else()
      math(EXPR index "${index} + 1")
      set(name ${T_NAME}.${index})
      if(filter STREQUAL "REST")
        list(JOIN named ":" filter)
        set(filter "*-${filter}")
      else()
        list(APPEND named ${filter})
      endif()
      set(argument " [=[--gtest_filter=${filter}]=]")
    endif()
    string(APPEND adds "  add_test([=[${name}]=] \"$<TARGET_FILE:${T_NAME}>\"${argument})
  set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\"
                       TIMEOUT \${zq_timeout} LABELS [=[${T_LABELS}]=] ${cost})
")
  endforeach()
  # A loaded machine (scripts/test-loaded) gives each program ZQ_TEST_TIME_SCALE times its usual time.
  file(GENERATE OUTPUT ${whole} CONTENT "if(\"\$ENV{ZQ_TEST_WHOLE_PROGRAMS}\" STREQUAL \"1\")
  set(zq_timeout ${ZQ_TEST_PROGRAM_TIMEOUT})
  if(\"\$ENV{ZQ_TEST_TIME_SCALE}\" MATCHES \"^[1-9][0-9]*$\")
    math(EXPR zq_timeout \"${ZQ_TEST_PROGRAM_TIMEOUT} * \$ENV{ZQ_TEST_TIME_SCALE}\")
  endif()
${adds}else()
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
  # The build folder, by which a bench finds its counterpart in another build (bench/support/BeforeAfter.h).
  target_compile_definitions(${B_NAME} PRIVATE ${ZQ_FLAVOUR_DEFS_${B_FLAVOUR}} ZQ_BENCH_BUILD_DIR="${PROJECT_BINARY_DIR}")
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
  zq_link_sanitizer_defaults(${F_NAME})
  if(F_CORPUS AND ZQ_FUZZ)
    add_test(NAME ${F_NAME}.replay COMMAND ${F_NAME} -runs=0 ${F_CORPUS})
  elseif(F_CORPUS)
    add_test(NAME ${F_NAME}.replay COMMAND ${F_NAME} ${F_CORPUS})
    set_tests_properties(${F_NAME}.replay PROPERTIES TIMEOUT ${ZQ_TEST_CASE_TIMEOUT})
  endif()
endfunction()

# zq_later_sources(<module> [REPLACE <source> <later source>]... [ADD <later source>...] [DEPS <modules>...])
#
# Called from later/: the release flavour of a module compiles later/'s version of a source in place of the
# development one (sources named from the project root, later sources from the calling folder), compiles the added
# sources too, and links the release flavour of the extra modules they use. The development flavour never sees them.
# A replaced source must be one the flavour changes (it, or a header it includes, names ZQ_LATER), or it would be
# compiled once for both flavours and could not be left out of one.
function(zq_later_sources module)
  cmake_parse_arguments(L "" "" "REPLACE;ADD;DEPS" ${ARGN})
  set(t ${module}_rel)
  get_target_property(sources ${t} SOURCES)
  get_target_property(dir ${t} SOURCE_DIR)
  set(kept)
  foreach(src ${sources})
    if(src MATCHES "^\\$<" OR IS_ABSOLUTE ${src})
      list(APPEND kept ${src})
    else()
      list(APPEND kept ${dir}/${src})
    endif()
  endforeach()
  list(LENGTH L_REPLACE n)
  math(EXPR odd "${n} % 2")
  if(odd)
    message(FATAL_ERROR "zq_later_sources(${module}): REPLACE takes pairs of sources")
  endif()
  while(L_REPLACE)
    list(POP_FRONT L_REPLACE old new)
    set(old ${PROJECT_SOURCE_DIR}/${old})
    if(NOT old IN_LIST kept)
      message(FATAL_ERROR "zq_later_sources(${module}): ${old} is not a source of ${t} that the flavour changes")
    endif()
    list(REMOVE_ITEM kept ${old})
    list(APPEND kept ${CMAKE_CURRENT_SOURCE_DIR}/${new})
  endwhile()
  foreach(src ${L_ADD})
    list(APPEND kept ${CMAKE_CURRENT_SOURCE_DIR}/${src})
  endforeach()
  set_property(TARGET ${t} PROPERTY SOURCES ${kept})
  foreach(d ${L_DEPS})
    target_link_libraries(${t} PUBLIC ${d}_rel)
  endforeach()
endfunction()
