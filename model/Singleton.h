#pragma once

namespace utils {

// Marks a class as process-wide; the class itself provides its static accessor.
template <typename T>
class Singleton
{
public:
    virtual ~Singleton() = default;

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

protected:
    Singleton() = default;
};

} // namespace utils
