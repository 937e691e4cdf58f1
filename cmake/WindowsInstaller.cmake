# The installer, Vexmor.msi at the top of the build tree, from the launcher's two programs
# (scripts/windows/make-msi.sh, msitools' wixl). The i686 build's is the one that ships; the
# x86_64 build's is the same package around the programs its tests can run under wine64.
# The script runs them from PATH; a missing one fails the configuration rather than the build.
find_program(VEXMOR_WIXL wixl REQUIRED)
find_program(VEXMOR_MSIBUILD msibuild REQUIRED)
set(script ${PROJECT_SOURCE_DIR}/scripts/windows/make-msi.sh)
set(wxs ${PROJECT_SOURCE_DIR}/resources/windows/vexmor.wxs)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/Vexmor.msi
  COMMAND bash ${script} ${CMAKE_BINARY_DIR}/Vexmor.msi $<TARGET_FILE:vexmor-launcher> $<TARGET_FILE:vexmor-console>
          ${VEXMOR_LAUNCHER_VERSION} ${VEXMOR_COMPANY_NAME} ${PROJECT_SOURCE_DIR}/resources/images
  DEPENDS vexmor-launcher vexmor-console ${script} ${wxs} ${PROJECT_SOURCE_DIR}/scripts/windows/make-icon.sh
  COMMENT "Building the installer Vexmor.msi"
  VERBATIM)
add_custom_target(vexmor-msi ALL DEPENDS ${CMAKE_BINARY_DIR}/Vexmor.msi)
