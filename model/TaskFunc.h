#pragma once

#include <functional>
#include <string>

namespace model {

// The sink of a setting: sends one XML fragment to the reader.
using TaskFunc = std::function<void(const std::string&)>;

} // namespace model
