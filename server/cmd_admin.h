// Administration pages: the administration password held in memory. Until
// they are built no password is held.
#pragma once

void cmd_web_admin_free(); // forgets the administration password
