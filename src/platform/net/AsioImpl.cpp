// The one translation unit that compiles Asio (separate-compilation mode keeps its implementation out
// of every file that includes an Asio header).
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
