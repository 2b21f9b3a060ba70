# The versions of the toolchain, from tools/versions.env: each KEY=VALUE
# line as the variable APSOLUTNA_<KEY>.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../tools/versions.env" apsolutna_versions
     REGEX "^[A-Z0-9_]+=")
foreach(apsolutna_version IN LISTS apsolutna_versions)
  string(REGEX MATCH "^([A-Z0-9_]+)=(.*)$" apsolutna_version "${apsolutna_version}")
  set(APSOLUTNA_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
