# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE): the
# Maintainer and contact are TOLVANE_MAINTAINER where the build names one,
# else whoever runs cpack, as Debian's tools find them (DEBFULLNAME and
# DEBEMAIL, else the user's account on this machine).
set(maintainer "${CPACK_TOLVANE_MAINTAINER}")
if(maintainer STREQUAL "")
  include("${CPACK_TOLVANE_MODULES}/Maintainer.cmake")
  tolvane_builder_identity(maintainer)
endif()
set(CPACK_PACKAGE_CONTACT "${maintainer}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${maintainer}")
