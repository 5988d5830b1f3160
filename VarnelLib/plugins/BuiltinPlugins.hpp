#pragma once

namespace varnel {

// Makes every plugin class of the framework known to the class factory by its name.
void registerBuiltinPlugins();

} // namespace varnel
