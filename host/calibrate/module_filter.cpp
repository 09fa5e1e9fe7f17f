/*
 * Opens one filter of a module by its identifier and passes parameters to it by name, looking the
 * name up in the session on each call. Numbers are turned into text first and then take the same
 * path as strings.
 */
#include "host/calibrate/module_filter.h"

#include <charconv>

namespace prismend {

ModuleFilter::ModuleFilter(const ModuleOptions& module, const std::string& identifier)
        : host(module.path.empty() ? ModuleHost::defaultModulePath() : module.path, module.language),
          session(host.open(host.find(identifier)))
{}

void ModuleFilter::set(const std::string& name, const std::string& value) { session->set(session->find(name), value); }

void ModuleFilter::set(const std::string& name, double value) { set(name, floatText(value)); }

double ModuleFilter::value(const std::string& name) { return session->value(session->find(name)).value_or(0.0); }

std::string floatText(double value)
{
    char buffer[32];
    // Narrowing to float first keeps the text short: 0.1 gives "0.1".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, float(value));
    return std::string(buffer, error == std::errc() ? end : buffer);
}

} // namespace prismend
