import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./AppRoot";
import { installDragRegions } from "./bridge/shell";
import "./styles/app.css";

installDragRegions();

if (__KELTO_GALLERY__) void import("./devHooks");

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
