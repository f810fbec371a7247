# Makes the portable archive: the bundle component installed (and stripped)
# into a scratch folder, its bundle folder named Tessary/ and packed as the
# archive's one top-level folder. Self-updates download and unpack this
# archive, so its layout is the one docs/bundle.md describes.
#
#   cmake -DBUILD_DIR=<build> -DARCHIVE=<path>.tar.xz -DBUNDLE_DESTINATION=lib/tessary
#         -P PortableArchive.cmake

foreach(name BUILD_DIR ARCHIVE BUNDLE_DESTINATION)
    if(NOT ${name})
        message(FATAL_ERROR "PortableArchive.cmake needs -D${name}=...")
    endif()
endforeach()

get_filename_component(archive_dir "${ARCHIVE}" DIRECTORY)
set(scratch "${archive_dir}/portable")
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}")

execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component bundle
            --prefix "${scratch}/prefix" --strip
    OUTPUT_QUIET
    RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "Installing the bundle into ${scratch} failed.")
endif()
file(RENAME "${scratch}/prefix/${BUNDLE_DESTINATION}" "${scratch}/Tessary")

# GNU tar, so the archive records no builder's user and lists its files in a
# stable order.
file(REMOVE "${ARCHIVE}")
execute_process(
    COMMAND tar --create --xz --file "${ARCHIVE}" --sort=name --owner=0 --group=0
            --numeric-owner --directory "${scratch}" Tessary
    RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
    message(FATAL_ERROR "Packing ${ARCHIVE} failed.")
endif()
file(REMOVE_RECURSE "${scratch}")
message(STATUS "Portable archive: ${ARCHIVE}")
