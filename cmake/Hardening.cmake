# The app downloads and installs its own updates, so its optimised builds (the
# packages among them) are hardened the way Debian builds its own programs:
# fortified string and memory functions, a stack protector, and relocations
# read-only before the program runs (full RELRO with immediate binding).
# The flags are Debian's own, as dpkg-buildflags gives them; where it is
# missing, the same flags are written out here.
#
# Debug builds stay as they are: _FORTIFY_SOURCE needs optimisation (GCC warns
# without it), and the sanitizer build is a debug build.

option(TESSARY_HARDENING "Build optimised builds with Debian's hardening flags" ON)

function(tessary_hardening_flags)
    if(NOT TESSARY_HARDENING OR CMAKE_BUILD_TYPE STREQUAL "" OR CMAKE_BUILD_TYPE STREQUAL "Debug")
        return()
    endif()
    find_program(TESSARY_DPKG_BUILDFLAGS dpkg-buildflags)
    if(TESSARY_DPKG_BUILDFLAGS)
        # bindnow is not on by default; it makes the RELRO full.
        set(query ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${TESSARY_DPKG_BUILDFLAGS} --get)
        execute_process(COMMAND ${query} CPPFLAGS OUTPUT_VARIABLE cppflags
            OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND ${query} CXXFLAGS OUTPUT_VARIABLE cxxflags
            OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND ${query} LDFLAGS OUTPUT_VARIABLE ldflags
            OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    else()
        set(cppflags "-D_FORTIFY_SOURCE=2")
        set(cxxflags "-fstack-protector-strong -Wformat -Werror=format-security")
        set(ldflags "-Wl,-z,relro -Wl,-z,now")
    endif()
    separate_arguments(cppflags UNIX_COMMAND "${cppflags}")
    separate_arguments(cxxflags UNIX_COMMAND "${cxxflags}")
    separate_arguments(ldflags UNIX_COMMAND "${ldflags}")
    # The build type keeps its own optimisation and debug information, and
    # the compiler keeps the source paths the debugger and the tests' messages
    # show.
    list(FILTER cxxflags EXCLUDE REGEX "^-(O.*|g.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
    add_compile_options(${cppflags} ${cxxflags})
    add_link_options(${ldflags})
    list(JOIN cppflags " " shown_compile)
    list(JOIN cxxflags " " shown_cxx)
    list(JOIN ldflags " " shown_link)
    message(STATUS "Hardening flags: ${shown_compile} ${shown_cxx}; linking: ${shown_link}")
endfunction()

tessary_hardening_flags()
