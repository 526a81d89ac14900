// The list of files attached to a group's articles, newest first, page by
// page with a word filter, its menu frame, and deleting one file.
#pragma once

struct chan;

void r_files_search(chan* c);   // the file list page "files.htm" (also of a chat room)
void r_files_up(chan* c);       // the page of newer files
void r_files_down(chan* c);     // the page of older files
void r_files_menu(chan* c);     // the menu frame of the file list
void cmd_delete_file(chan* c);  // deletes the form's file fid of group gid
void r_files_cb(const char* block); // row callback of "files.htm"
void cmd_g_menu(int gid);       // read-marking links, then "g_menu.htm"
