// Built only by the helper_layering tests, with the commands' flags: including a backend's
// header there must stop at that header's #error.
#include VELTO_PROBED_HEADER
