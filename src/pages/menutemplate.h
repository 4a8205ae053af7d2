// The service-menu template (title and navigation panels). Minimal interface
// until the service pages are built.
#pragma once

class myscrnman;

class menutemplate {
 public:
  // Builds the template's panels on the manager (none when it is null).
  static void Create(menutemplate& tmpl, myscrnman* manager);
};

extern menutemplate vMenuTemplate;
