// The one translation unit that compiles Beast's out-of-line parts.
#include <boost/beast/src.hpp>
