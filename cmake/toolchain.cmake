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
# Every test program links most of the library, so its debug information is kept small:
# - compressed, in the objects as in what is linked;
# - without GCC's location views and inlined entry points: half of the address tables, and read by neither the
#   debugger nor the symbolizers here;
# - in thin static archives, which name the objects in place of holding copies;
# - outside the sanitizers' builds, split: the bulk in a .dwo file beside each object, shared by every program that
#   links it, and in the program its line and address tables (llvm-symbolizer gives file and line from them alone;
#   the debugger reads the build folder's .dwo files). The name tables that GCC adds to split objects for a
#   debugger's index are dropped at the link, as no index is built. The sanitizers' runtime of GCC reads whole debug
#   information only, so their builds keep it whole.
if(NOT KELVO_SANITIZE)
    add_compile_options(-gsplit-dwarf)
endif()
add_compile_options(-gz=zlib)
add_link_options(-Wl,--compress-debug-sections=zlib)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-gno-variable-location-views)
endif()
if(NOT KELVO_SANITIZE AND CMAKE_OBJCOPY)
    set(drop_index_names
        "${CMAKE_OBJCOPY} --remove-section=.debug_gnu_pubnames --remove-section=.debug_gnu_pubtypes <TARGET>")
    foreach(lang C CXX)
        string(APPEND CMAKE_${lang}_LINK_EXECUTABLE " && ${drop_index_names}")
        string(APPEND CMAKE_${lang}_CREATE_SHARED_LIBRARY " && ${drop_index_names}")
    endforeach()
endif()
foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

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
