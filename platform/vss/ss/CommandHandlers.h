#pragma once
// The handlers of SS.EXE's commands.
#include "Context.h"

namespace ss::cmd {

// Files: FileCommands.cpp
void add(Context& ctx);
void branch(Context& ctx);
void checkin(Context& ctx);
void checkout(Context& ctx);
void diff(Context& ctx);
void get(Context& ctx);
void pin(Context& ctx);
void share(Context& ctx);
void undoCheckout(Context& ctx);
void unpin(Context& ctx);

// Projects and items: ProjectCommands.cpp
void changeProject(Context& ctx);
void create(Context& ctx);
void destroy(Context& ctx);
void dir(Context& ctx);
void history(Context& ctx);
void label(Context& ctx);
void move(Context& ctx);
void recover(Context& ctx);
void remove(Context& ctx);
void rename(Context& ctx);
void status(Context& ctx);
void workfold(Context& ctx);

} // namespace ss::cmd
