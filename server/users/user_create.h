// Account creation and validation, also in batches.
#pragma once

struct uinfo;


