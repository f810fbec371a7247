# Runs `npm ci` in the page folder when node_modules is missing or was laid
# out from another package-lock.json, and records the lock file it installed
# in STAMP. Run with: cmake -DPAGE_DIR=... -DSTAMP=... -P NpmCi.cmake
file(SHA256 ${PAGE_DIR}/package-lock.json lock_hash)
set(installed_hash "")
if(EXISTS ${STAMP})
    file(READ ${STAMP} installed_hash)
endif()
# npm writes this file into node_modules on every install, so its absence
# means the folder is missing or was never completed.
set(marker ${PAGE_DIR}/node_modules/.package-lock.json)
if(EXISTS ${marker} AND installed_hash STREQUAL lock_hash)
    return()
endif()

find_program(NPM npm REQUIRED)
# --ignore-scripts: the page needs no install scripts, and one of its
# packages would otherwise try to reach the network from its own.
execute_process(
    COMMAND ${NPM} ci --ignore-scripts --no-audit --no-fund
    WORKING_DIRECTORY ${PAGE_DIR}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${PAGE_DIR}")
endif()
file(WRITE ${STAMP} ${lock_hash})
