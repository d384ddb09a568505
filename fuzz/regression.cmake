# SPDX-License-Identifier: MIT
# Every fuzz target once over its seed corpus, through a plain driver: the same sources as the
# fuzzer's, compiled by the build's own compiler, so the normal build replays the seeds and the
# sanitizer build checks them under ASan and UBSan. No fuzzer is needed.
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
add_library(fuzz_corpus_driver OBJECT ${CMAKE_CURRENT_LIST_DIR}/corpus_driver.cpp)
foreach(target IN LISTS PEXOM_FUZZ_TARGETS)
    add_executable(fuzz_${target}_replay ${CMAKE_CURRENT_LIST_DIR}/${target}_fuzz.cpp)
    # The coded-body targets make their inputs with the codings' encoders, as the tests do.
    target_link_libraries(fuzz_${target}_replay PRIVATE fuzz_corpus_driver pexom_core test_support)
    add_test(NAME fuzz_corpus.${target}
             COMMAND fuzz_${target}_replay ${CMAKE_CURRENT_LIST_DIR}/corpus/${target})
    set_tests_properties(fuzz_corpus.${target} PROPERTIES TIMEOUT 120)
endforeach()
