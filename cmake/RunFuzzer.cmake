# Runs one libFuzzer target for a bounded time: first briefly from an empty
# corpus, which reaches the smallest inputs (empty slices, single bytes) at
# once, then on a scratch copy of its seed corpus. The fuzz configuration
# builds every target with AddressSanitizer and UndefinedBehaviorSanitizer,
# neither of which recovers: any finding fails the run.
set(EMPTY_SECONDS 5)
set(dictionary)
if(DICT)
  set(dictionary -dict=${DICT})
endif()
file(REMOVE_RECURSE ${WORK} ${WORK}-empty)
file(MAKE_DIRECTORY ${WORK} ${WORK}-empty)
execute_process(
    COMMAND ${FUZZER} -max_total_time=${EMPTY_SECONDS} -timeout=10 -rss_limit_mb=2048 ${dictionary} ${WORK}-empty
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzzer ${FUZZER} failed from an empty corpus with ${rc}")
endif()
file(REMOVE_RECURSE ${WORK}-empty)
file(GLOB seeds ${SEED}/*)
if(seeds)
  file(COPY ${seeds} DESTINATION ${WORK})
endif()
execute_process(
    COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 ${dictionary} ${WORK}
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzzer ${FUZZER} failed with ${rc}")
endif()
