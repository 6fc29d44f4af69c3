// Where a long text goes as it is made: each piece handed on at once, so
// that a file of a million lines is never held whole.
#pragma once

#include <functional>
#include <string_view>

using TextSink = std::function<void(std::string_view)>;
