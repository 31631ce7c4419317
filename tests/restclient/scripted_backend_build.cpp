// The scripted backend is compiled into this program directly, so that the client's own tests
// depend on nothing but the client library.
#include "../support/scripted_backend.cpp"
