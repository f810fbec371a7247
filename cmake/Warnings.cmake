# Every target of ours builds with the same warnings; CI turns them into errors.
option(TESSARY_WERROR "Treat compiler warnings as errors" OFF)

function(tessary_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(TESSARY_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
