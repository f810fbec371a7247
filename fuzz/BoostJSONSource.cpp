// Boost.JSON built from its sources in this program, so that the fuzzer's
// coverage reaches into the parser rather than stopping at a shared library.
#include <boost/json/src.hpp>
