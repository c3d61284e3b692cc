# Settings for the Debian package. `cpack -G DEB` in the build folder makes
# sorvane_<version>_<arch>.deb, installed under /usr.
#
# include(CPack) writes CPackConfig.cmake into the top build folder from
# whichever directory it is called in, and the package installs the whole
# project, so including this file from packaging/ is enough.

set(CPACK_PACKAGE_NAME sorvane)
set(CPACK_PACKAGE_VENDOR "The Sorvane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(SORVANE_DEB_MAINTAINER "The Sorvane developers <sorvane@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${SORVANE_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "record MIDI files into WAV files through a software synthesizer")
set(CPACK_PACKAGE_DESCRIPTION
    "Sorvane plays a Standard MIDI File through the FluidSynth software
synthesizer with a General MIDI SoundFont and, at the same moment, writes
what the synthesizer plays into a WAV file: the music and nothing else,
whatever else the desktop plays. The music is heard through the desktop's
sound server (PipeWire or PulseAudio). It can also record the system's
recording device instead, for sound routed in from elsewhere.
.
A recording list records several MIDI files in turn into numbered WAV
files. The user interface is in Japanese.")
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_NAME sorvane)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# Debian's modes, whatever the umask of the one who builds: 0755 folders,
# control files 0644 (scripts 0755).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The shared libraries the programs link come from dpkg-shlibdeps; these are
# what is loaded or read at run time without being linked: the Qt platform
# plugins, the SVG icon plugins, the Japanese Qt dialog texts, a General MIDI
# SoundFont behind /usr/share/sounds/sf2/default-GM.sf2 and the Japanese font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(SORVANE_DEB_DEPENDS
  "qt6-qpa-plugins"
  "libqt6svg6"
  "qt6-translations-l10n"
  "timgm6mb-soundfont | fluid-soundfont-gm"
  "fonts-ipafont-gothic"
)
list(JOIN SORVANE_DEB_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# A sound server to play to and record from.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-pulse | pulseaudio")

include(CPack)
