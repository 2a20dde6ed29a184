// Built only by the helper_layering tests, with the flags of code that must not reach a backend
// (the commands, or another backend): including that backend's header must stop at its #error.
#include VELTO_PROBED_HEADER
