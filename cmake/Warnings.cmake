# Every target of ours compiles warning-free; warnings fail the build.
function(pelvaro_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                             -Werror)
endfunction()
