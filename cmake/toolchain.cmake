# Compiler, linker and warning settings shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
    # Without --no-fork the linker's helper process may still hold the output open when the build runs it next
    # (test discovery), which then fails with "Text file busy".
    add_link_options(-fuse-ld=mold -Wl,--no-fork)
endif()
# Every test program links the whole library; with its debug information compressed a build folder takes a third of
# the disk it took (the debuggers and the sanitizers' symbolizers read compressed sections).
add_link_options(-Wl,--compress-debug-sections=zlib)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
                    -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
                    -ffp-contract=off -fno-fast-math)
if(KELVO_WERROR)
    add_compile_options(-Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports false positives of these in the standard library at -O2,
    add_compile_options(-Wno-maybe-uninitialized -Wno-stringop-overflow -Wno-array-bounds -Wno-restrict)
    # and of this one at -O3 (the benchmarks' build).
    if(CMAKE_BUILD_TYPE STREQUAL "Release")
        add_compile_options(-Wno-stringop-overread)
    endif()
endif()

if(KELVO_SANITIZE)
    add_compile_options(-fsanitize=${KELVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${KELVO_SANITIZE})
endif()

if(KELVO_FUZZ)
    # Coverage for libFuzzer in every object; the fuzz targets add the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
