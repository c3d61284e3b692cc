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
    "MIDI playback recorder: plays MIDI files and records the sound input to WAV")
set(CPACK_PACKAGE_DESCRIPTION
    "Sorvane plays a standard MIDI file through a software synthesizer
(FluidSynth with a General MIDI SoundFont) and at the same moment records the
default sound input (PulseAudio or PipeWire) into a WAV file. A recording list
records several MIDI files in turn into numbered WAV files. The user interface
is in Japanese.")
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_NAME sorvane)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")

# Runtime packages on Debian 12. The shared libraries with the lowest
# versions dpkg-shlibdeps finds for the program (scripts/package.sh checks
# that none is missing); then what is loaded or read at run time: the Qt
# platform plugins, the SVG icon plugins, the Japanese Qt dialog texts, a
# General MIDI SoundFont behind /usr/share/sounds/sf2/default-GM.sf2 and the
# Japanese font.
set(SORVANE_DEB_DEPENDS
  "libc6 (>= 2.34)"
  "libstdc++6 (>= 6)"
  "libgcc-s1 (>= 3.0)"
  "libqt6core6 (>= 6.4.0)"
  "libqt6gui6 (>= 6.4.0)"
  "libqt6widgets6 (>= 6.4.0)"
  "qt6-qpa-plugins"
  "libqt6svg6"
  "qt6-translations-l10n"
  "libfluidsynth3 (>= 2.0.5)"
  "libpulse0 (>= 0.99.1)"
  "libsndfile1 (>= 1.0.20)"
  "timgm6mb-soundfont | fluid-soundfont-gm"
  "fonts-ipafont-gothic"
)
list(JOIN SORVANE_DEB_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# A sound server to play to and record from.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-pulse | pulseaudio")

include(CPack)
