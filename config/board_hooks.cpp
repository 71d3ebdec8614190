/*
 * The board hooks of the configuration. They do nothing: no deliverable calls
 * them and nothing in the platform refers to them.
 */
extern "C" {

void system_init(void);
void system_init2(void);
void system_init_quillio(void);

void system_init(void) {}

void system_init2(void) {}

void system_init_quillio(void) {}

}  // extern "C"
