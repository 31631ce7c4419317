# What a host gets from `cmake --install`: the three libraries, the one public include tree, a
# CMake package (find_package(VarnOrvLib 2) gives VarnOrvLib::VarnOrvLib) and varnorv.pc. The
# crypto and operating-system declarations stay in platform/include and are not installed.
include(CMakePackageConfigHelpers)

set(VARNORV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VarnOrvLib)

install(TARGETS VarnOrvLib VarnOrvRestClient VarnOrvCrypt EXPORT VarnOrvLibTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/varnorv DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(EXPORT VarnOrvLibTargets NAMESPACE VarnOrvLib:: DESTINATION ${VARNORV_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VarnOrvLibConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VarnOrvLibConfig.cmake INSTALL_DESTINATION ${VARNORV_CMAKE_DIR})
# A new major version changes the ABI (the SONAME follows it), so only the same major matches.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VarnOrvLibConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VarnOrvLibConfig.cmake
              ${PROJECT_BINARY_DIR}/VarnOrvLibConfigVersion.cmake
        DESTINATION ${VARNORV_CMAKE_DIR})

# The prefix is found from the file's own place, so that an installation moved or made with
# `cmake --install --prefix` still points at itself.
file(RELATIVE_PATH VARNORV_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VARNORV_PC_TO_PREFIX "${VARNORV_PC_TO_PREFIX}")
file(RELATIVE_PATH VARNORV_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH VARNORV_PC_INCLUDEDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/varnorv.pc.in ${PROJECT_BINARY_DIR}/varnorv.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/varnorv.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
