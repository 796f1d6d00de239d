/*
 * A process-wide map from hook name to routine: set_hook installs a routine or, given an empty
 * one, removes it, and run_hook calls it.
 */
#include "main/frame/hooks.h"

#include <map>

namespace frame {

namespace {
std::map<std::string, std::function<void()>>& hooks() {
    static std::map<std::string, std::function<void()>> installed;
    return installed;
}
}  // namespace

void set_hook(const std::string& name, std::function<void()> routine) {
    // An empty function erases the name rather than storing a routine that could not be called.
    if (routine)
        hooks()[name] = std::move(routine);
    else
        hooks().erase(name);
}

bool run_hook(const std::string& name) {
    auto it = hooks().find(name);
    if (it == hooks().end()) return false;
    // The copy also keeps the routine alive if it removes its own entry or calls clear_hooks.
    auto routine = it->second;  // the routine may replace its own hook
    routine();
    return true;
}

void clear_hooks() { hooks().clear(); }

}  // namespace frame
