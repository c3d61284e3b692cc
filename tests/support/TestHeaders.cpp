// Nothing of its own: the target that makes the tests' precompiled headers
// (tests/CMakeLists.txt) needs a file to compile.
