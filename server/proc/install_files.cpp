// Installation: what is copied from the distribution folder (the current
// directory) into the install folder. Folders filled from piles keep the
// shipped files in a subfolder Original for the next upgrade's comparison.
#include "install.h"

#include "pile.h"

#include "check.h"
#include "common.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"
#include "unpile.h"
#include "wild.h"

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

// A file of the distribution: the current directory, named as a path.
std::string dist(const char* name) { return strchr(name, '/') ? name : std::string("./") + name; }

// Reads install_dest() at each call, so the folder must have been chosen before: while it is still
// "", "tpl" would become "/tpl".
std::string in_dest(const std::string& rel) { return std::string(install_dest()) + "/" + rel; }

void make_dir(const std::string& path) { lib_mkdir((path + "/").c_str()); }

// A file the distribution may lack (an example, a client package, a file of
// another platform): copied when it is there, else skipped with a log line.
void copy_optional(const char* source, const char* dest_dir, int replace, const char* name = nullptr) {
    // The test and the copy in do_copy2 both resolve the name through dist(), so they look at the
    // same file of the current directory.
    if (!lib_is_file(dist(source).c_str())) {
        imsg("Not in the distribution, skipped: %s\n", source);
        return;
    }
    do_copy2(source, dest_dir, replace, name);
}

// Backs up the folder, then unpacks the pile into it (and into Original when asked).
bool refill(const char* rel, const char* pile, int binary, int copy) {
    std::string full = in_dest(rel);
    // The backup comes first because it moves the old content away and leaves an empty folder.
    // When it fails nothing is unpacked, so the files still in place are not overwritten.
    if (!install_backup_dir(full.c_str(), rel)) return false;
    // Here copy asks for the second set in Original. Callers that already name an Original folder
    // as rel pass 0, else the set would be nested in itself.
    return unpile2(dist(pile).c_str(), full.c_str(), binary, copy) == 1;
}

// Mode of a file the installer has just copied; a failure is said, not fatal.
void set_mode(const std::string& path, mode_t mode) {
    // A missing path stays silent: install_data_files sets modes for optional programs too,
    // whether or not they were copied.
    if (chmod(path.c_str(), mode) != 0 && lib_exists(path.c_str()))
        pmsg("chmod %s: %s\n", path.c_str(), strerror(errno));
}

// Each line of files.txt is a mode number, a blank and a path below the install folder. "7
// tools/run.sh" copies ./run.sh to <dest>/tools/run.sh unless it exists there, then sets mode
// 0700. Modes 1, 5 and 7 keep an existing file, 2, 6 and 8 replace it, and 7 and 8 also make it
// 0700. Without a files.txt there is nothing to do.
void process_files_txt() {
    MFILE* f = mem_fopen("./files.txt", "r");
    if (!f) return;
    char line[5000];
    while (mem_fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        if (line[0] == '#') continue;
        char* blank = strchr(line, ' ');
        // Only the first blank separates, so the path itself may contain blanks. A line without a
        // path is skipped.
        if (!blank || !blank[1]) continue;
        *blank = 0;
        // Text that is no number gives 0, which is neither a keep nor a replace mode, so the line
        // is ignored.
        int mode = atoi(line);
        std::string rel = blank + 1;
        bool keep = mode == 1 || mode == 5 || mode == 7;
        bool replace = mode == 2 || mode == 6 || mode == 8;
        if (!keep && !replace) continue;
        // The list is data of the distribution, but its paths still stay inside the install folder.
        if (rel[0] == '/' || rel == ".." || rel.rfind("../", 0) == 0 || rel.find("/../") != std::string::npos ||
            (rel.size() >= 3 && rel.compare(rel.size() - 3, 3, "/..") == 0)) {
            emsg("files.txt: refusing path [%s]\n", rel.c_str());
            continue;
        }
        // The folder part applies to the target only; the source is looked up by its bare name in
        // the current directory. A path without a slash goes straight into the install folder.
        size_t slash = rel.rfind('/');
        std::string folder = slash == std::string::npos ? "" : rel.substr(0, slash);
        std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
        // A path ending in '/' has no file name and is dropped before its folder would be made.
        if (name.empty()) continue;
        std::string target_dir = folder.empty() ? std::string(install_dest()) : in_dest(folder);
        make_dir(target_dir);
        do_copy2(name.c_str(), target_dir.c_str(), replace, nullptr);
        // This also runs when do_copy2 kept an existing file, so a mode 7 file gets 0700 even if
        // it was not copied.
        if (mode == 7 || mode == 8) set_mode(target_dir + "/" + name, 0700);
    }
    mem_fclose(&f);
}

} // namespace

// ---- Copies ----

const char* install_dist_missing() {
    // What scripts/dist always makes, and without which no server runs.
    static const char* const required[] = {"kestrumsvr",   "kestrumdns", "kestrumwatch",      "tpl.dat",
                                           "tpl_blue.dat", "tplhx.dat",  "help.dat",          "img.dat",
                                           "img_uppercase.dat", "img_ads.dat", "sounds.dat", "user_fields.eg",
                                           "English.txt"};
    // Returns the first gap in table order. The result points to a string literal, so the caller
    // must not free it.
    for (const char* f : required)
        if (!lib_is_file(dist(f).c_str())) return f;
    return nullptr;
}

void do_copy2(const char* source, const char* dest_dir, int replace, const char* name) {
    // Only the last part of the source path is used for the target, unless name gives another one:
    // "img/client/rating1.gif" into "client" becomes "client/rating1.gif".
    const char* base = strrchr(source, '/');
    base = base ? base + 1 : source;
    std::string target = std::string(dest_dir) + "/" + (name ? name : base);
    if (!replace && lib_exists(target.c_str())) {
        imsg("Not copying [%s] to [%s] since [%s] already exists\n", source, target.c_str(), target.c_str());
        return;
    }
    imsg("Copying [%s] to [%s]\n", source, target.c_str());
    MFILE* in = mem_fopen(dist(source).c_str(), "rb");
    if (!in) {
        pmsg("%s: %s\n", source, strerror(errno));
        return;
    }
    // A new file renamed over the old one: a running program can be replaced
    // and a failed copy leaves the old target whole.
    struct stat sb;
    // The source's permission bits are taken only for a target that does not exist yet; otherwise
    // -1 is passed on. The mask 0777 drops set-user-id, set-group-id and the sticky bit.
    int perm = -1;
    if (!lib_exists(target.c_str()) && stat(source, &sb) == 0) perm = sb.st_mode & 0777;
    lib_file_new out(target.c_str(), perm);
    if (!out.handle()) {
        pmsg("Cannot write to (%s) %s\n", target.c_str(), strerror(errno));
        mem_fclose(&in);
        return;
    }
    // Large blocks: the programs copied are megabytes each.
    char block[65536];
    size_t n;
    bool ok = true;
    while ((n = mem_fread(block, 1, sizeof block, in)) > 0) {
        if (mem_fwrite(block, 1, n, out.handle()) != n) {
            pmsg("%s: %s\n", target.c_str(), strerror(errno));
            ok = false;
            break;
        }
    }
    mem_fclose(&in);
    // Leaving without commit() after a write error is what keeps the old target: the new file
    // takes the target's name only in commit().
    if (!ok) return;
    if (!out.commit()) pmsg("Could not close destination file (%s) %s\n", target.c_str(), strerror(errno));
}

void do_copy(const char* source, const char* dest_dir, int replace) { do_copy2(source, dest_dir, replace, nullptr); }

void do_xcopy2(const char* pattern, const char* dest_dir, int warn, int replace) {
    imsg("do_xcopy(%s,%s,%d\n", pattern, dest_dir, warn);
    constexpr int max = 9000;
    // The array holds 9000 pointers, about 72 KB on a 64-bit system, and is taken from the heap
    // instead of the stack.
    char** names = static_cast<char**>(d_malloc(sizeof(char*) * max));
    if (!names) return;
    int n = wild_find(pattern, names, max, nullptr);
    // With warn 0 an empty match is normal, as for the optional *.zip packages.
    if (warn && n == 0) pmsg("Installation files missing {%s} \n", pattern);
    // A pattern can match folders too; those are passed over, so the copy does not descend into
    // subfolders.
    for (int i = 0; i < n; i++)
        if (lib_is_file(names[i])) do_copy(names[i], dest_dir, replace);
    // Two releases are needed: wild_free for the names found, d_free for the array that held them.
    wild_free(names, n);
    d_free(names);
}

void do_xcopy(const char* pattern, const char* dest_dir, int warn) { do_xcopy2(pattern, dest_dir, warn, 1); }

// ---- Piles ----

int install_templates(int replace) {
    pmsg("Installing Template Files...\n");
    bool ok = true;
    // With replace the live templates are refilled and a pristine set goes to tpl/Original.
    // Without it only tpl/Original is renewed and the templates in use stay as they are.
    const char* target = replace ? "tpl" : "tpl/Original";
    if (refill(target, "tpl.dat", 0, replace)) {
        // Must follow the refill: its backup has moved the earlier pristine set to
        // old/<n>/tpl/Original, in both modes, and the new set now stands in tpl/Original, so the
        // two can be compared.
        install_log_changes("tpl");
        // Blue has its own pile and its own backup, and is refilled whatever replace says; replace
        // only decides whether it gets an Original folder.
        if (install_backup_dir(in_dest("tpl/Blue").c_str(), "tpl/Blue"))
            if (unpile2("./tpl_blue.dat", in_dest("tpl/Blue").c_str(), 0, replace) != 1) ok = false;
    } else {
        ok = false;
    }
    // This folder is refilled on every run, with its own Original, independent of replace.
    if (refill("tplhx", "tplhx.dat", 0, 1))
        install_log_changes("tplhx");
    else
        ok = false;
    if (ok)
        imsg("Installed Template Files\n");
    else
        pmsg("Install Templates failed\n");
    return ok;
}

int install_help_files(int replace) {
    pmsg("Installing Help Files...\n");
    // Same scheme as for the templates: without replace only help/Original is renewed and the help
    // pages in use are left alone.
    bool ok = refill(replace ? "help" : "help/Original", "help.dat", 0, replace);
    if (ok) {
        install_log_changes("help");
        imsg("Installed Help Files\n");
    } else {
        pmsg("Install Help Files failed\n");
    }
    return ok;
}

void install_client_ratings_upgrade(const char* images, const char* ratings, const char* client) {
    constexpr int max = 100;
    char* names[max];
    // Starts from the pictures just unpacked, so a client picture that has no counterpart in
    // ratings is never looked at.
    int n = wild_find((std::string(ratings) + "/rating*.gif").c_str(), names, max, nullptr);
    for (int i = 0; i < n; i++) {
        std::string name = lib_file_name_only(names[i]);
        std::string installed = std::string(client) + "/" + name;
        std::string page = std::string(images) + "/" + name;
        // Only a page picture an older installation put there; one of the administrator's own stays.
        if (!lib_exists(installed.c_str()) || !lib_file_compare(installed.c_str(), page.c_str())) continue;
        pmsg("client/%s is the pages' picture - replacing it with the client's own\n", name.c_str());
        // Replacing is forced here because the target is known to exist and to equal the pages'
        // picture.
        do_copy(names[i], client, 1);
    }
    wild_free(names, n);
}

int install_images(int replace) {
    imsg("install_images\n");
    pmsg("Installing Images...\n");
    // Kept images stay, new ones are added.
    if (!replace) {
        make_dir(in_dest("img"));
        unpile3("./img.dat", in_dest("img").c_str(), 1, 0);
    }
    // The pile is unpacked a second time for a kept folder: above it filled gaps in img, here it
    // renews the pristine set in img/Original.
    const char* target = replace ? "img" : "img/Original";
    bool ok = refill(target, "img.dat", 1, replace);
    if (ok) {
        std::string client = in_dest("client");
        make_dir(client);
        // The desktop client draws its rating pictures smaller than the pages
        // do: its own ship in img/client, the pages' beside them.
        const std::string images = in_dest(target), ratings = images + "/client";
        // The client pictures are read from the folder just refilled, which is img/Original when
        // img is kept. Passing replace on leaves existing client pictures alone in that case.
        do_xcopy2((ratings + "/rating*.gif").c_str(), client.c_str(), 1, replace);
        // Needed only when the copy above kept existing files; with replace they have been
        // overwritten already.
        if (!replace) install_client_ratings_upgrade(images.c_str(), ratings.c_str(), client.c_str());
        const char* pictures[] = {"tick.gif", "cross.gif", "encrypted.gif", "signature.gif", "watch.gif", "ignore.gif"};
        for (const char* p : pictures)
            do_xcopy2((images + "/" + p).c_str(), client.c_str(), 1, replace);
        if (install_backup_dir(in_dest("img/UPPERCASE").c_str(), "img/UPPERCASE"))
            unpile2("./img_uppercase.dat", in_dest("img/UPPERCASE").c_str(), 1, 1);
    }
    imsg("Installed Images\n");
    return ok;
}

int install_sounds(int replace) {
    pmsg("Installing Sound Files...\n");
    make_dir(in_dest("sounds"));
    // Sounds are unpacked straight into the live folder, without a backup or an Original set, so
    // replace decides about files already there.
    unpile3("./sounds.dat", in_dest("sounds").c_str(), 1, replace);
    imsg("Installed Sound Files\n");
    return 1;
}

int install_ads(int replace) {
    const char* target = replace ? "ads" : "ads/Original";
    std::string full = in_dest(target);
    if (!install_backup_dir(full.c_str(), target)) return 0;
    bool ok = unpile2("./img_ads.dat", full.c_str(), 1, replace) == 1;
    // These three are separate files of the distribution, not part of the pile. They go to the
    // same target, so without replace they land in ads/Original and the live ads stay untouched.
    for (const char* f : {"ads.txt", "special_ad.htm", "external_ad.htm"}) do_copy(f, full.c_str(), 1);
    return ok;
}

int install_exe() {
    pmsg("Installing Program Executable (%s)...\n", "kestrumsvr");
    // The mode 0700 is set in install_data_files, which needs the program to be in place by then.
    do_copy("kestrumsvr", install_dest(), 1);
    return 1;
}

// ---- Data files ----

void icon_upgrade(int n) {
    std::string installed = in_dest(stringf("client/icon%d.ico", n));
    std::string old = stringf("./icon%d_old.ico", n);
    // Both files are needed for a verdict. For n = 3, client/icon3.ico is replaced by ./icon3.ico
    // only if it equals ./icon3_old.ico; an icon the administrator changed differs and stays.
    if (!lib_exists(installed.c_str()) || !lib_exists(old.c_str())) return;
    if (!lib_file_compare(installed.c_str(), old.c_str())) return;
    pmsg("client/icon%d.ico hasn't changed from old version - replacing with new version\n", n);
    do_copy(stringf("icon%d.ico", n), in_dest("client").c_str(), 1);
}

void install_data_files(int upgrade) {
    pmsg("Installing Data Files...\n");
    // Runs before the fixed list, so a file it puts in place is kept by the later copies with
    // replace 0, while those with replace 1 overwrite it.
    process_files_txt();
    std::string d = install_dest();
    // Points into d, which must therefore stay unchanged to the end of the method.
    const char* c = d.c_str();
    copy_optional("add_users.txt", c, 0);
    copy_optional("license.txt", c, 1);
    copy_optional("changes.txt", c, 1);
    copy_optional("slaves.dat", c, 0);
    copy_optional("smileys.txt", c, 0);
    // The shipped file is stored twice: smileys.txt is the administrator's and is kept once it
    // exists, while smileys.default is refreshed on each run. The user_fields pair below works the
    // same way.
    copy_optional("smileys.txt", c, 1, "smileys.default");
    do_copy2("user_fields.eg", c, 0, "user_fields.dat");
    do_copy2("user_fields.eg", c, 1, "user_fields.default");
    // An upgrade starts from a different example than a new installation, and either is used only
    // while permission_groups.dat does not exist.
    copy_optional(upgrade ? "permission_groups.eg2" : "permission_groups.eg", c, 0, "permission_groups.dat");
    copy_optional("group_categories.dat", c, 0);
    for (const char* f : {"request.cnf", "make_req.cmd", "sslreq.exe"}) copy_optional(f, c, 1);
    make_dir(in_dest("email"));
    copy_optional("email_password_old.txt", in_dest("email").c_str(), 0);
    copy_optional("email_password_new.txt", in_dest("email").c_str(), 0);
    make_dir(in_dest("pages"));
    copy_optional("test.htm", in_dest("pages").c_str(), 0);
    make_dir(in_dest("include"));
    copy_optional("test2.htm", in_dest("include").c_str(), 0);
    copy_optional("read.me", c, 1);
    // These two are on the list of install_dist_missing, so they are copied without the optional
    // check; the two in the next line may be absent.
    for (const char* f : {"kestrumdns", "kestrumwatch"}) do_copy(f, c, 1);
    for (const char* f : {"kestrum.cgi", "kestrumfts"}) copy_optional(f, c, 1);
    for (const char* f : {"kestrumsvr", "kestrumfts", "kestrumdns", "kestrumwatch"}) set_mode(in_dest(f), 0700);
    // Never set-user-id or set-group-id.
    set_mode(in_dest("kestrum.cgi"), 0755);
    imsg("Installed Data Files\n");

    pmsg("Installing Desktop Client Download...\n");
    std::string client = in_dest("client");
    make_dir(client);
    do_xcopy2("*.zip", client.c_str(), 0, 1);
    // Existing icons are kept here and missing ones added. The loop after it then renews those
    // still equal to their old shipped version, numbers 0 to 20; numbers without files do nothing.
    do_xcopy2("*.ico", client.c_str(), 1, 0);
    for (int n = 0; n <= 20; n++) icon_upgrade(n);
    std::string original = client + "/ColorSchemes.original";
    std::string live = client + "/ColorSchemes.default";
    // Must be taken before ColorSchemes.original is overwritten below. Equal sizes count as the
    // live file being as it was installed, so it may be replaced; otherwise the live file is kept
    // and only the original is renewed.
    int same = lib_file_size(original.c_str()) == lib_file_size(live.c_str());
    copy_optional("ColorSchemes.default", client.c_str(), same);
    copy_optional("ColorSchemes.default", client.c_str(), 1, "ColorSchemes.original");
    copy_optional("Kestrum.ini", client.c_str(), 1);
    imsg("Installed Desktop Client Download\n");

    pmsg("Installing Languages...\n");
    install_lang();
    imsg("Installed Languages\n");
}

// ---- Languages ----

int lib_compare_files(const char* a, const char* b) {
    MFILE* fa = mem_fopen(a, "r");
    // The second file is opened only when the first could be, so one null test covers both. A file
    // that cannot be opened makes the result 0, not equal.
    MFILE* fb = fa ? mem_fopen(b, "r") : nullptr;
    if (!fb) {
        mem_fclose(&fa);
        return 0;
    }
    char la[5000], lb[5000];
    int same = 1;
    for (;;) {
        char* ra = mem_fgets(la, 4999, fa);
        char* rb = mem_fgets(lb, 4999, fb);
        if (!ra || !rb) {
            // Equal only if both files end at the same line; when one has lines left they differ.
            // Two empty files are equal.
            same = !ra && !rb;
            break;
        }
        // Line ends are cut before comparing, so a file with CR LF line ends equals the same text
        // with LF alone.
        la[strcspn(la, "\r\n")] = 0;
        lb[strcspn(lb, "\r\n")] = 0;
        if (strcmp(la, lb) != 0) {
            same = 0;
            break;
        }
    }
    mem_fclose(&fa);
    mem_fclose(&fb);
    return same;
}

int name_list_find(char** names, int count, const char* name) {
    for (int i = 0; i < count; i++)
        if (strcmp(names[i], name) == 0) return 1;
    return 0;
}

int install_lang_get_unchanged_list(char** names, int capacity) {
    constexpr int max = 999;
    char* files[max];
    int n = wild_find(in_dest("lang/*.txt").c_str(), files, max, nullptr);
    int count = 0;
    for (int i = 0; i < n && count < capacity; i++) {
        std::string name = lib_file_name_only(files[i]);
        std::string original = in_dest("lang/original/" + name);
        // A language without a file in lang/original is not listed, so install_lang treats it like
        // an edited one.
        if (lib_exists(original.c_str()) && lib_compare_files(files[i], original.c_str()))
            names[count++] = d_strdup(name.c_str());
    }
    wild_free(files, n);
    return count;
}

void install_lang_to(const char* dest, int report, int replace) {
    if (report) pmsg("Installing %s/English.txt", dest);
    do_copy("English.txt", dest, replace);
    for (const char* f : {"English.dat", "English.license"}) copy_optional(f, dest, replace);
    if (report && lib_is_file("./Blank.txt")) pmsg("Installing %s/Blank.txt", dest);
    copy_optional("Blank.txt", dest, replace);
    // The language modules supply the file names to look for; which of them are copied depends on
    // what lies in the current directory.
    for (int n = lang_mod_first(); n <= lang_mod_last(); n++) {
        std::string name = mod_function_fname(n);
        // The name is used directly as a file name in the current directory, so one with a slash,
        // which would point to another folder, is passed over.
        if (name == "XXX" || name.find('/') != std::string::npos) continue;
        // Only the languages the distribution ships are named.
        if (report && lib_is_file((name + ".txt").c_str())) pmsg("Installing %s/%s.txt", dest, name.c_str());
        for (const char* ext : {".txt", ".dat", ".license"}) {
            std::string f = name + ext;
            // A missing file is skipped without a log line here, since a distribution need not
            // ship each language the modules name.
            if (lib_exists(f.c_str())) do_copy(f.c_str(), dest, replace);
        }
    }
    // Ends the progress line: the messages above are printed without a newline.
    if (report) pmsg("\n");
}

int install_lang() {
    std::string lang = in_dest("lang");
    make_dir(lang + "/original");
    constexpr int max = 999;
    char* unchanged[max];
    // Has to come before the next call, which overwrites lang/original. Afterwards an untouched
    // file would differ from the new original and look edited.
    int nu = install_lang_get_unchanged_list(unchanged, max);
    install_lang_to((lang + "/original").c_str(), 1, 1);
    char* files[max];
    int n = wild_find((lang + "/*.txt").c_str(), files, max, nullptr);
    for (int i = 0; i < n; i++) {
        std::string name = lib_file_name_only(files[i]);
        std::string original = lang + "/original/" + name;
        // Two conditions: the file was untouched and the distribution still ships it. An untouched
        // file that is no longer shipped goes to lang_upgrade below.
        if (name_list_find(unchanged, nu, name.c_str()) && lib_exists(name.c_str())) {
            pmsg("Replacing unchanged language file %s/%s with new version", lang.c_str(), name.c_str());
            do_copy(name.c_str(), lang.c_str(), 1);
        } else if (lang_is_mod(name.c_str()) && lib_exists(original.c_str())) {
            // An edited file is not overwritten by a plain copy; lang_upgrade gets it together
            // with the new shipped file of the same language.
            lang_upgrade(original.c_str(), files[i], 0);
        } else {
            // A language that is no module, or has no shipped original, is handled against the
            // English file instead.
            lang_upgrade((lang + "/original/English.txt").c_str(), files[i], 0);
        }
    }
    wild_free(files, n);
    // The names were allocated by install_lang_get_unchanged_list and belong to this method.
    for (int i = 0; i < nu; i++) d_free(unchanged[i]);
    // Comes last with replace 0, so it only adds what lang lacks. In a new installation the loop
    // above finds no files and this call fills the folder.
    install_lang_to(lang.c_str(), 0, 0);
    return 1;
}

// ---- Change report ----

int install_log_changes(const char* folder) {
    std::string backup = install_backup_folder();
    if (backup.empty()) return 0;
    // With folder "tpl" and backup "old/3", <dest>/old/3/tpl/Original is compared with
    // <dest>/tpl/Original and the report is <dest>/tpl/changes.txt. Both sides are shipped sets,
    // so the administrator's own edits do not appear in it.
    std::string old = in_dest(backup + "/" + folder + "/Original");
    if (!lib_is_dir(old.c_str())) return 0;
    std::string now = in_dest(std::string(folder) + "/Original");
    std::string report = in_dest(std::string(folder) + "/changes.txt");
    return check_dir_changes(old.c_str(), now.c_str(), report.c_str(), 0, 0, 0);
}

// ---- Distribution piles ----

int install_pile_mode(int left, char** args) {
    if (left < 2) {
        printf("pile Usage:\n -pile fname folder [skip_folder ...]\n");
        return 1;
    }
    namespace fs = std::filesystem;
    // The range is valid because left is at least 2 here; with exactly 2 it is empty.
    std::vector<std::string> skip(args + 2, args + left);
    skip.push_back("Original");
    std::vector<std::string> names;
    std::error_code ec;
    fs::recursive_directory_iterator it(args[1], ec), end;
    if (ec) {
        fprintf(stderr, "kestrumsvr: -pile: %s: %s\n", args[1], ec.message().c_str());
        return 1;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::string rel = fs::relative(it->path(), args[1], ec).generic_string();
        if (it->is_directory()) {
            bool top = it.depth() == 0;
            std::string name = it->path().filename().string();
            // Skip names count only directly below the folder, Original at any depth. With "-pile
            // tpl.dat tpl Blue", tpl/Blue is left out but tpl/x/Blue is packed.
            if (name == "Original" || (top && std::find(skip.begin(), skip.end(), name) != skip.end()))
                it.disable_recursion_pending();
            continue;
        }
        // Empty files are left out, as is anything that is not a regular file.
        if (it->is_regular_file() && it->file_size() > 0) names.push_back(rel);
    }
    // The order in which a folder is read is unspecified; sorting makes the order in the pile
    // depend on the names alone.
    std::sort(names.begin(), names.end());
    std::vector<std::string> sources;
    std::vector<const char*> src, nm;
    // All source paths are built before the next loop takes c_str() pointers to them. Adding to
    // sources or names after that could move the strings and leave the pointers dangling.
    for (const auto& n : names) sources.push_back(std::string(args[1]) + "/" + n);
    for (size_t i = 0; i < names.size(); i++) {
        // Checked before pile_files is called, so a refused name leaves an existing pile
        // untouched.
        if (names[i].find(' ') != std::string::npos) {
            fprintf(stderr, "kestrumsvr: -pile: a name with a blank cannot be packed: %s\n", names[i].c_str());
            return 1;
        }
        src.push_back(sources[i].c_str());
        nm.push_back(names[i].c_str());
    }
    if (!pile_files(args[0], src.data(), nm.data(), static_cast<int>(names.size()), 1)) {
        fprintf(stderr, "kestrumsvr: -pile: cannot write %s\n", args[0]);
        return 1;
    }
    printf("Packed %d files into %s\n", static_cast<int>(names.size()), args[0]);
    return 0;
}
