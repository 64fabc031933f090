# Sanitizer builds, each in a build folder of its own (scripts/sanitize makes both):
#   ZAZIROVIR_SANITIZE=ON  AddressSanitizer and UndefinedBehaviorSanitizer, every report fatal.
#   ZAZIROVIR_FUZZ=ON      the same, with libFuzzer's coverage (clang only; see fuzz/CMakeLists.txt).
#   ZAZIROVIR_TSAN=ON      ThreadSanitizer, for the threading tests by hand (not in CI).
option(ZAZIROVIR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ZAZIROVIR_FUZZ "Build the libFuzzer targets (clang only; see fuzz/CMakeLists.txt)" OFF)
option(ZAZIROVIR_TSAN "Build with ThreadSanitizer" OFF)

if(ZAZIROVIR_TSAN AND (ZAZIROVIR_SANITIZE OR ZAZIROVIR_FUZZ))
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
endif()

if(ZAZIROVIR_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g1)
    add_link_options(-fsanitize=thread)
endif()

if(ZAZIROVIR_SANITIZE OR ZAZIROVIR_FUZZ)
    # A float converted to an integer that cannot hold it is undefined too; GCC leaves that
    # check out of "undefined".
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                        -fno-omit-frame-pointer -g1)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)

    # JUCE's module sources have undefined behaviour that UBSan reports (its GIF loader, WAV
    # chunk parsing, MP3 decoder and FLAC reader) and that we cannot change: they keep
    # AddressSanitizer but not UBSan. Their inline code in the headers is still checked where our
    # sources use it.
    file(GLOB juceModuleSources "${JUCE_MODULES_DIR}/*/*.cpp")
    set_source_files_properties(${juceModuleSources} DIRECTORY "${PROJECT_SOURCE_DIR}"
                                PROPERTIES COMPILE_OPTIONS -fno-sanitize=undefined,float-cast-overflow)
endif()

if(ZAZIROVIR_FUZZ)
    # Everything is instrumented for coverage; only the fuzz targets link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)

    # The engine's loops run over every sample; a hook on each of their comparisons made it ten
    # times slower. Its branches still count as coverage.
    file(GLOB engineSources "${PROJECT_SOURCE_DIR}/src/extraction/*.cpp")
    set_source_files_properties(${engineSources} DIRECTORY "${PROJECT_SOURCE_DIR}"
                                PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
endif()
